/*
 * Builds mode page 05 lists, cue sheets and write commands for CD recorders, with command data
 * going in and out through one shared transfer buffer. Changing settings, starting a track and
 * closing a session each read the unit's page into that buffer, patch single bytes and send it
 * back, so no other command may run in between. Disc-at-once goes PrepareDAO, then the writes,
 * then EndDAO, with the test-write flag or the lead-out length kept in the object meanwhile.
 * Subclasses mostly vary list length, header handling and how a session ends.
 */
#include "engine/devlib/models/yamaha/yamaha.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/page05_fields.h"
#include "engine/devlib/models/ricoh_track_list.h"
#include "platform/clock.h"

namespace devlib {
namespace {

using namespace page05;

constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo2[] = {1, 2, 0};

// The mode data of MODE SENSE(6) and MODE SELECT(6): a four-byte header, one
// block descriptor and page 05 behind it.
constexpr uint32_t kList = 68;
// The list lengths and the page length have to agree: 4 header bytes, 8 of block descriptor, 2 of
// page header and 32h (50) of page body make 64.
constexpr uint32_t kRicohList = 64;
constexpr size_t kDescriptorLengthByte = 3;
constexpr size_t kDensityByte = 8;
constexpr size_t kBlockLengthField = 9;
constexpr size_t kPageCodeByte = 12;
constexpr size_t kPageLengthByte = 13;
constexpr size_t kWriteTypeByte = 14;
constexpr size_t kTrackModeByte = 15;
constexpr size_t kBlockTypeByte = 16;
constexpr size_t kLinkSizeByte = 17;
constexpr size_t kReservedByte = 18;
constexpr size_t kSessionFormatByte = 20;
constexpr size_t kPauseField = 26;
constexpr uint8_t kRicohPageLength = 0x32;

// Page 05 in a MODE SELECT(10) list behind an eight-byte zero header.
constexpr uint32_t kDaoList = 64;
// With no block descriptor the sum is 8 header bytes, 2 of page header and 36h (54) of page body,
// again 64.
constexpr uint8_t kDaoPageLength = 0x36;

constexpr uint8_t kAudioKind = 4;
constexpr uint32_t kBlock = 2352;
constexpr uint32_t kPostGapRun = 10;
// Two seconds at 75 blocks each. It must stay a multiple of kPostGapRun, since EndDAO writes whole
// runs only: 150 / 10 gives 15 writes.
constexpr uint32_t kPostGapBlocks = 150;

// The Yamaha 4416 is given this long to begin closing the session, and a
// minute for a simulated one, before its disc information is asked.
constexpr uint32_t kEndSettleMs = 10000;
constexpr uint32_t kSimulatedCloseMs = 60000;
constexpr uint32_t kDiscInformationPollMs = 5000;
constexpr uint32_t kDiscInformationLength = 32;
constexpr uint8_t kDiscStatusByte = 2;

// The first frame behind the track. The start is read as a plain frame count, so no 150 is taken
// off: a start of 0:10:00 and a length of 0:20:00 give 750 + 1500 = 2250.
int32_t TrackEnd(const CwTrackEntry& track) {
  return static_cast<int32_t>(track.start.ToFrames() + track.length.ToFrames());
}

// The fields of a configuration in MODE SENSE(6) data of page 05.
void ReadFields(std::span<const uint8_t> received, bool pause, CwConfig& config) {
  // A short answer is padded with zeros and a long one is cut at 68 bytes, so the fixed offsets
  // below stay inside the array whatever the unit returned.
  uint8_t data[kList] = {};
  std::memcpy(data, received.data(), std::min(received.size(), sizeof data));
  config.testWrite = (data[kWriteTypeByte] & kTestWriteBit) != 0 ? 1 : 0;
  config.blockSize = static_cast<uint16_t>(GetBE24(&data[kBlockLengthField]));
  ReadMediumFlags(data[1], data[kDescriptorLengthByte], config);
  // The page counts the pause in frames and the configuration in whole seconds: 150 frames become
  // 2, and a remainder is dropped. Without the pause flag the caller's value stays as it was.
  if (pause)
    config.pauseSeconds = static_cast<uint16_t>(GetBE16(&data[kPauseField]) / kFramesPerSecond);
}

// The header and block descriptor of a list sent back over mode data.
void PutHeader(uint8_t* list, uint32_t blockLength) {
  // Byte 0 holds the mode data length in MODE SENSE data but is reserved in MODE SELECT, so the
  // received value must not go back.
  list[0] = 0;
  list[kDescriptorLengthByte] = 8;
  list[kDensityByte] = 0;
  PutBE24(&list[kBlockLengthField], blockLength);
  // Rewriting the whole byte also clears the top bit, which a unit may set in MODE SENSE data to
  // say that the page can be saved. The page length behind it stays as received.
  list[kPageCodeByte] = 0x05;
}

// The result replaces the whole write type byte, so nothing the unit reported there survives
// except a test-write bit that the caller passes in again.
uint8_t WriteType(uint8_t type, bool testWrite) {
  return static_cast<uint8_t>(type | (testWrite ? kTestWriteBit : 0));
}

}  // namespace

Dev_Yamaha400::Dev_Yamaha400(zelk::AspiManager& manager) : Dev_Yamaha400(manager, kTo4, 0x00) {}

Dev_Yamaha400::Dev_Yamaha400(zelk::AspiManager& manager, const int32_t* speeds, uint8_t readCdFlags)
    : ScsiCueRecorder(manager, "Dev_Yamaha400", speeds, readCdFlags) {}

uint16_t Dev_Yamaha400::ReadConfig(int, CwConfig& config) {
  const uint8_t cdb[6] = {0x1A, 0x00, 0x05, 0x00, 0xFF, 0x00};
  const uint16_t status = ExecCmd(cdb, kList, kDataIn);
  if (status == kStatusOk)
    ReadFields(Received(), true, config);
  // The speed is not part of the page, so it is filled in from SpeedCode even when the command
  // failed.
  config.speed = SpeedCode();
  return status;
}

// GetConfig is called here mainly for its side effect: the ReadConfig of the actual class leaves
// its raw answer in the transfer buffer. If 60 of 68 bytes arrived, bytes 60 to 67 are cleared.
uint16_t Dev_Yamaha400::ReadModeData(CwConfig& scratch, uint32_t length) {
  const uint16_t status = GetConfig(0, scratch);
  if (status != kStatusOk)
    return status;
  // What the unit did not send goes back as zeros, never as bytes of an
  // earlier command.
  const size_t received = std::min<size_t>(Received().size(), length);
  std::memset(TransferBuffer() + received, 0, length - received);
  return kStatusOk;
}

uint16_t Dev_Yamaha400::SetConfig(const CwConfig& config, int) {
  CwConfig scratch;
  const uint16_t status = ReadModeData(scratch, kList);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  PutHeader(list, config.blockSize);
  list[kWriteTypeByte] = WriteType(kTrackAtOnce, config.testWrite != 0);
  // This reverses the division in ReadFields: 2 seconds are sent as 150 frames.
  PutBE16(&list[kPauseField], config.pauseSeconds * kFramesPerSecond);
  list[kLinkSizeByte] = 0;
  list[kReservedByte] = 0;
  // The page goes to the unit before the speed.
  if (ConfirmTestWrite(ModeSelect6(kList, true), config.testWrite != 0) != kStatusOk)
    return kStatusFailed;
  return SetSpeedOfCode(config.speed);
}

uint16_t Dev_Yamaha400::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  uint8_t cdb[12] = {0xAA, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0, 0, 0x00, 0x00};
  PutBE32(&cdb[2], lba);
  // WRITE(12) has a 32-bit block count in bytes 6 to 9, and just its low half is filled here, so
  // the count has to stay below 65536.
  PutBE16(&cdb[8], count);
  zelk::DrvTrace("Dev_Yamaha400 :: Write_1( %li, %li, %li )",
                 static_cast<long>(static_cast<int32_t>(lba)), static_cast<long>(count),
                 static_cast<long>(blockSize));
  return SendWrite(cdb, BlockBytes(count, blockSize));
}

// Runs after PutHeader, whose 2352-byte block length it replaces. A data track of mode 1 gets
// 2048-byte blocks, block type 8 and track mode C4h. A data mode outside 1 to 3 changes nothing,
// so the 2352 and the unit's own bytes go back.
void Dev_Yamaha400::PutTrackFields(uint8_t kind, uint8_t mode, uint8_t track) {
  uint8_t* list = TransferBuffer();
  struct Fields {
    uint32_t blockLength;
    uint8_t blockType, trackMode, sessionFormat;
    bool formatOnFirstTrackOnly;
  };
  static constexpr Fields kAudio = {2352, 0, 0x00, 0x00, true};
  static constexpr Fields kData[] = {
      {2048, 8, 0xC4, 0x00, false}, {2048, 10, 0xC4, 0x20, false}, {2324, 12, 0xC4, 0x20, true}};
  const Fields* fields = kind == kAudioKind       ? &kAudio
                         : mode >= 1 && mode <= 3 ? &kData[mode - 1]
                                                  : nullptr;
  if (fields == nullptr)
    return;
  PutBE24(&list[kBlockLengthField], fields->blockLength);
  list[kBlockTypeByte] = fields->blockType;
  list[kTrackModeByte] = fields->trackMode;
  // For audio and mode 3 the session format is set with track 1 alone; on later tracks the byte
  // read from the unit goes back unchanged, so the session keeps its format.
  if (!fields->formatOnFirstTrackOnly || track == 1)
    list[kSessionFormatByte] = fields->sessionFormat;
}

uint16_t Dev_Yamaha400::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                   uint32_t, int32_t, uint8_t) {
  return SendTrackPage(kind, mode, track, kList, false);
}

uint16_t Dev_Yamaha400::SendTrackPage(uint8_t kind, uint8_t mode, uint8_t track, uint32_t length,
                                      bool putPause) {
  CwConfig scratch;
  const uint16_t status = ReadModeData(scratch, length);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  PutHeader(list, kBlock);
  // The test-write bit comes from the page just read, so the choice made in SetConfig carries over
  // to each track without being passed along.
  list[kWriteTypeByte] = WriteType(kTrackAtOnce, scratch.testWrite != 0);
  list[kLinkSizeByte] = 0;
  list[kReservedByte] = 0;
  if (putPause)
    PutBE16(&list[kPauseField], kPauseFrames);
  PutTrackFields(kind, mode, track);
  return ConfirmTestWrite(ModeSelect6(length, true), scratch.testWrite != 0);
}

uint16_t Dev_Yamaha400::CloseWithPage(int32_t multisession, uint8_t keptModeBits, uint32_t length,
                                      bool pageFormat, bool keepHeader) {
  CwConfig scratch;
  uint16_t status = ReadModeData(scratch, length);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  if (!keepHeader) {
    list[0] = 0;
    list[kDescriptorLengthByte] = 8;
    list[kDensityByte] = 0;
  }
  list[kLinkSizeByte] = 0;
  list[kReservedByte] = 0;
  uint8_t& trackMode = list[kTrackModeByte];
  // Without a following session the mask decides what remains of the byte: E4h becomes 24h under
  // 3Fh and 04h under 0Fh. Both masks clear the two top bits.
  trackMode = multisession != 0 ? static_cast<uint8_t>(trackMode | kNextSessionAllowed)
                                : static_cast<uint8_t>(trackMode & keptModeBits);
  // The page has to reach the unit before the close command, because that command has no field of
  // its own for whether another session may follow.
  status = ModeSelect6(length, pageFormat);
  if (status != kStatusOk)
    return status;
  // A test write leaves the disc as it was: there is nothing to close.
  if (scratch.testWrite != 0 && !ClosesSimulation())
    return kStatusOk;
  const uint8_t close[10] = {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0};
  return ExecCmd(close, 0, kNoData);
}

uint16_t Dev_Yamaha400::Fixation(uint8_t, uint8_t, int32_t multisession, int32_t) {
  return CloseWithPage(multisession, 0x3F, kList, true, false);
}

bool Dev_Yamaha400::PrepareDAO(CwLayout& layout, uint8_t) {
  if (layout.TracksInUse() == 0)
    return false;
  // Read just for the test-write setting. It must come before the list is built, since its answer
  // lands in the same buffer that is cleared below.
  CwConfig scratch;
  if (GetConfig(0, scratch) != kStatusOk)
    return false;
  daoTestWrite_ = scratch.testWrite != 0;
  uint8_t* list = TransferBuffer();
  std::memset(list, 0, kDaoList);
  // The page starts at byte 8 here, not 12, so its fields sit four bytes lower than the constants
  // above: the write type at 10 instead of 14, the session format at 16 instead of 20.
  list[8] = 0x05;
  list[9] = kDaoPageLength;
  list[10] = WriteType(kSessionAtOnce, daoTestWrite_);
  list[16] = SessionFormatOf(layout.discType);
  if (ConfirmTestWrite(ModeSelect10(kDaoList), daoTestWrite_) != kStatusOk)
    return false;
  if (!SendCueSheet(layout, DaoCueStyle()))
    return false;
  // The unit makes the first pregap itself once it is asked for these
  // blocks with no data; a unit that will not has no session to write.
  const uint8_t pregap[12] = {0xAA, 0x00, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 0, 0x96, 0, 0};
  // The address FFFFFF6Ah is -150 as a signed number and 96h is 150 blocks, so the range ends
  // right before LBA 0.
  return ExecCmd(pregap, 0, kNoData) == kStatusOk;
}

// The two seconds after the last track that the cue sheet gives it: silent
// blocks behind its audio, never over it. The unit finishes the session by
// itself once the last of them is written.
bool Dev_Yamaha400::EndDAO(CwLayout& layout) {
  if (layout.TracksInUse() == 0)
    return false;
  // The empty layout is turned away above, so the index of the last track cannot fall below zero.
  // With an end of 2250 the runs below start at 2250, 2260 and so on up to 2390.
  const int32_t after = TrackEnd(layout.Track(layout.TracksInUse() - 1));
  for (uint32_t done = 0; done < kPostGapBlocks; done += kPostGapRun) {
    std::memset(TransferBuffer(), 0, kPostGapRun * kBlock);
    uint8_t cdb[12] = {0xAA, 0x00, 0, 0, 0, 0, 0x00, 0x00, 0x00, kPostGapRun, 0x00, 0x00};
    PutBE32(&cdb[2], static_cast<uint32_t>(after) + done);
    if (SendWrite(cdb, kPostGapRun * kBlock) != kStatusOk)
      return false;
  }
  return true;
}

// Byte 22 of standard inquiry data is the seventh character of the product name, which starts at
// byte 16.
bool Dev_Yamaha400::CanLoadTray() {
  // The tray units name themselves with a 't' behind the model number.
  return GetInquiryData()[22] == 't';
}

uint16_t Dev_Yamaha400::ReadTOC(uint8_t format, uint8_t track) {
  uint8_t* cache = format == kTocFormatSessions ? sessionCache_
                   : format == kTocFormatFull   ? fullTocCache_
                                                : tocCache_;
  // Clearing first means that a failed read leaves an empty table rather than the one of an
  // earlier disc.
  std::memset(cache, 0, kTocCacheLength);
  uint8_t cdb[10] = {
      0x43, 0x00, static_cast<uint8_t>(format == kTocFormatSessions ? 1 : 0), 0, 0, 0, track, 0,
      0,    0};
  PutBE16(&cdb[7], kTocReadLength);
  if (ExecCmd(cdb, kTocReadLength, kDataIn) == kStatusOk) {
    const auto answer = Received();
    std::memcpy(cache, answer.data(), std::min<size_t>(answer.size(), kTocCacheLength));
    // The start address occupies bytes 8 to 11, so a shorter answer cannot be converted and stays
    // as the raw copy made above.
    if (format == kTocFormatSessions && answer.size() >= 12)
      PutSessionsAsTracks(answer[3], answer[6], GetBE32(&answer[8]));
  }
  // A failed command is reported as success too; callers recognise it by the zeros in the cache.
  SetStatus(kStatusOk);
  return kStatusOk;
}

Dev_YamahaCDR200::Dev_YamahaCDR200(zelk::AspiManager& manager)
    : Dev_Yamaha400(manager, kTo2, 0x00) {}

Dev_YamahaCRW4260::Dev_YamahaCRW4260(zelk::AspiManager& manager, uint8_t readCdFlags)
    : Dev_Yamaha400(manager, kTo4, readCdFlags) {}

bool Dev_YamahaCRW4260::EraseDisc() {
  return BlankAndWait(*this, 0x00, true);
}

bool Dev_YamahaCRW4260::EraseLastSession() {
  return BlankAndWait(*this, 0x06, false);
}

bool Dev_YamahaCRW4260::EraseTrack() {
  return BlankTrackOne();
}

Dev_Yamaha4416::Dev_Yamaha4416(zelk::AspiManager& manager) : Dev_YamahaCRW4260(manager, 0x10) {}

// Writes no blocks of its own. A simulated session is given 70 seconds in all and then counts as
// ended; a real one is polled until the unit reports a status or the deadline passes.
bool Dev_Yamaha4416::EndDAO(CwLayout&) {
  zelk::DrvTrace("EndDAO testWriteFlag: %d\n", DaoTestWrite() ? 1 : 0);
  platform::SleepMs(kEndSettleMs);
  if (DaoTestWrite()) {
    platform::SleepMs(kSimulatedCloseMs);
    return true;
  }
  // The disc information stays unanswered (or shows an empty disc) until the
  // unit has closed the session.
  const uint64_t deadline = platform::NowMs() + uint64_t{kScsiReadyMinutes} * 60 * 1000;
  for (;;) {
    uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutBE16(&cdb[7], kDiscInformationLength);
    // The result of the command is not looked at. Because the buffer is cleared first, a refused
    // command reads as status 0 and the polling simply goes on.
    std::memset(TransferBuffer(), 0, kDiscInformationLength);
    ExecCmd(cdb, kDiscInformationLength, kDataIn);
    const uint8_t discStatus = TransferBuffer()[kDiscStatusByte];
    platform::SleepMs(kDiscInformationPollMs);
    if (discStatus != 0)
      return true;
    // Checked after the answer, so the disc is asked at least once and a last-moment success still
    // counts.
    if (platform::NowMs() >= deadline) {
      Fail("Dev_Yamaha4416 :: EndDAO: the session was not closed after " +
           std::to_string(kScsiReadyMinutes) + " minutes");
      return false;
    }
  }
}

Dev_RicohMP6200::Dev_RicohMP6200(zelk::AspiManager& manager) : Dev_Yamaha400(manager, kTo2, 0x00) {}

// The allocation length of 40h asks for the 64 bytes that kRicohList sends back. The pause is not
// read, so pauseSeconds keeps the caller's value.
uint16_t Dev_RicohMP6200::ReadConfig(int, CwConfig& config) {
  const uint8_t cdb[6] = {0x1A, 0x00, 0x05, 0x00, 0x40, 0x00};
  const uint16_t status = ExecCmd(cdb, 255, kDataIn);
  if (status == kStatusOk)
    ReadFields(Received(), false, config);
  config.speed = SpeedCode();
  return status;
}

// The speed goes first here, so a refused speed leaves the page untouched. The pause is the fixed
// kPauseFrames, whatever config.pauseSeconds holds.
uint16_t Dev_RicohMP6200::SetConfig(const CwConfig& config, int) {
  if (SetSpeedOfCode(config.speed) != kStatusOk)
    return kStatusFailed;
  CwConfig scratch;
  const uint16_t status = ReadModeData(scratch, kRicohList);
  if (status != kStatusOk)
    return status;
  uint8_t* list = TransferBuffer();
  // The offset of the page serves as a length: the 12 bytes of header and block descriptor are
  // cleared, and the rest of the page stays as read.
  std::memset(list, 0, kPageCodeByte);
  list[kDescriptorLengthByte] = 8;
  PutBE24(&list[kBlockLengthField], config.blockSize);
  list[kPageCodeByte] = 0x05;
  list[kPageLengthByte] = kRicohPageLength;
  list[kWriteTypeByte] = WriteType(kTrackAtOnce, config.testWrite != 0);
  list[kTrackModeByte] = 0x04;
  list[kBlockTypeByte] = 0;
  list[kSessionFormatByte] = 0;
  PutBE16(&list[kPauseField], kPauseFrames);
  return ConfirmTestWrite(ModeSelect6(kRicohList, false), config.testWrite != 0);
}

uint16_t Dev_RicohMP6200::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                     uint32_t, int32_t, uint8_t) {
  return SendTrackPage(kind, mode, track, kRicohList, true);
}

uint16_t Dev_RicohMP6200::Fixation(uint8_t, uint8_t, int32_t multisession, int32_t) {
  return CloseWithPage(multisession, 0x0F, kRicohList, false, true);
}

// The flush is a command of its own and may replace the error text and status, so the first
// failure's text is saved before it and restored after. Returning false lets callers pass the
// result straight on.
bool Dev_RicohMP6200::FailKeepingText() {
  const std::string text = GetErrorText();
  Flush(0, 0, 0, 0, 0, 0);
  SetErrorText(text);
  SetStatus(kStatusFailed);
  return false;
}

bool Dev_RicohMP6200::PrepareDAO(CwLayout& layout, uint8_t) {
  int32_t leadIn = 0;
  if (!ReadBufferInfoEE(*this, leadIn, leadOutBlocks_))
    return false;
  // Blocks of 2352 bytes for everything the host writes from here on.
  static constexpr uint8_t kBlockDescriptor[12] = {0x00, 0xA8, 0x00, 0x08, 0x00, 0x00,
                                                   0x00, 0x00, 0x00, 0x00, 0x09, 0x30};
  // The last three bytes are the block length: 00h 09h 30h is 9 * 256 + 48 = 2352.
  std::memcpy(TransferBuffer(), kBlockDescriptor, sizeof kBlockDescriptor);
  if (ModeSelect6(sizeof kBlockDescriptor, true) != kStatusOk)
    return false;
  // An empty list lays out no session; the unit would take it as an error.
  if (layout.TracksInUse() == 0)
    return false;
  if (!SendTrackList(*this, layout, 0x02, 10))
    return false;
  // From this step on data may already be in the unit's cache, so a failure goes through the
  // flush; the earlier failures return directly.
  if (!WriteTrackListLeadIn(*this, leadIn, layout.Track(0).mode))
    return FailKeepingText();
  return true;
}

bool Dev_RicohMP6200::EndDAO(CwLayout& layout) {
  zelk::DrvTrace("write leadout %li", static_cast<long>(leadOutBlocks_));
  if (layout.TracksInUse() == 0)
    return false;
  // The lead-out length was reported by the unit during PrepareDAO, so that call must have
  // succeeded on this object before. The cache is emptied after the lead-out, as its blocks pass
  // through it too.
  if (!WriteTrackListLeadOut(*this, layout, leadOutBlocks_))
    return FailKeepingText();
  zelk::DrvTrace("Flush Cache");
  return SynchronizeCacheOnce(*this) == kStatusOk;
}

uint32_t Dev_RicohMP6200::GetFreeBlocks() {
  const int32_t next = FirstWriteAdress(0, 0, 0, 0);
  if (next < 0)
    return 0;
  // This unit answers READ CAPACITY with a vendor control byte of 40h.
  const uint8_t cdb[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0x40};
  if (ExecCmd(cdb, 8, kDataIn) != kStatusOk)
    return 0;
  const auto last = GetBE32At(Received(), 0);
  // Compared in 64 bits so that a large unsigned address is not taken for a negative one. A last
  // block before the next writable one gives 0 instead of a wrapped difference.
  if (!last || static_cast<int64_t>(*last) < next)
    return 0;
  return *last - static_cast<uint32_t>(next);
}

bool Dev_RicohMP6200::EraseDisc() {
  return BlankAndWait(*this, 0x00, true);
}

bool Dev_RicohMP6200::EraseLastSession() {
  return BlankAndWait(*this, 0x06, false);
}

bool Dev_RicohMP6200::EraseTrack() {
  return BlankTrackOne();
}

}  // namespace devlib
