/*
 * Runs a recorder through SCSI commands, with the model's row choosing the body wherever classes
 * differ. Track by track, the order is FirstWriteAdress, WriteTrack, Write_1 for the data and
 * Flush, then Fixation once for the session. Disc-at-once goes through PrepareDAO, Write_1 and
 * EndDAO. The track counter, the remembered addresses and the table in toc_ carry the session from
 * one call to the next. Commands share one transfer buffer, so a list has to be filled in right
 * before it is sent and an answer used before the next command.
 */
#include "engine/devlib/models/jvc_teac/jvc_teac_recorder.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/shared_bodies.h"
#include "platform/clock.h"

namespace devlib {
namespace {

constexpr uint8_t kAudioKind = 4;
// The control bits are in the high half and ADR 1 in the low half: 0 marks audio and 4 marks data.
constexpr uint8_t kAudioControl = 0x01;
constexpr uint8_t kDataControl = 0x41;
constexpr int32_t kAudioBlock = 2352;
constexpr int32_t kDataBlock = 2048;
// Two seconds at 75 blocks a second.
constexpr int32_t kPregapBlocks = 150;
constexpr int32_t kRunOutBlocks = 2;
// The silence a track's pregap is written from, five blocks a run.
constexpr size_t kSilenceBytes = 23520;
constexpr int32_t kPregapRun = 5;
// Ten blocks of 2352 bytes are exactly the 23520 bytes of silence that are cleared, so no silent
// run may be longer than this.
constexpr int32_t kFirstPregapRun = 10;
// After the last track of a disc-at-once session the unit is told of an area
// of 160 blocks; the post-gap the host writes there is two seconds.
constexpr int32_t kPostGapArea = 160;
constexpr int32_t kPostGapBlocks = 150;
constexpr uint32_t kFlushWaitMs = 470000;
constexpr uint32_t kFixationReadyStep = 20;
constexpr uint32_t kEndReadyStep = 5;
constexpr uint32_t kMsPerMinute = 60 * 1000;
constexpr uint32_t kRawTocLength = 32768;
constexpr size_t kRawDescriptor = 11;
constexpr uint8_t kPointNextArea = 0xB0;
constexpr uint32_t kSelectTrackBytes = 796;
// At 75 blocks a second this is nearly 89 minutes; GetFreeBlocks takes a larger capacity for a
// wrong answer.
constexpr int32_t kMostBlocks = 400000;
constexpr uint8_t kNoTestWriteBits = 0xFC;
// Speed codes of the vendor pages: single, double, quadruple; the TEAC
// CD-R55S takes FFh for its fastest.
constexpr uint8_t kFastestCode = 0xFF;
// The fixed parameter list of the vendor command ED.
constexpr uint8_t kVendorEdList[3] = {0x00, 0x00, 0x00};

// The density code of the block descriptor for a block size; 0 where the
// body leaves the byte as it stands.
uint8_t DensityFor(uint16_t blockSize, int16_t trackMode, uint8_t for2336) {
  switch (blockSize) {
    case 2048:
      return trackMode == 2 ? 0x81 : 0x01;
    case 2324:
      return 0x82;
    case 2336:
      // The code for 2336-byte blocks depends on the SetConfig body: SJ passes C1h, SJ20 passes
      // 82h, and the others pass 0 to leave the byte alone.
      return for2336;
    case 2352:
      return 0x04;
    default:
      return 0;
  }
}

// Density and block length of the block descriptor in `list`.
void SetBlockDescriptor(uint8_t* list, const CwConfig& config, uint8_t for2336) {
  const uint8_t density = DensityFor(config.blockSize, config.trackMode, for2336);
  // Where the mode data was read first, skipping the write keeps the unit's own density; in the
  // zeroed lists of ST55 the byte stays 0.
  if (density != 0)
    list[4] = density;
  // The block length takes bytes 9 to 11, high byte first: 2352 goes out as 00 09 30.
  PutBE24(&list[9], config.blockSize);
}

// The unit's speed code (0, 1, 2) of a configuration's speed.
uint8_t UnitSpeedCode(uint16_t speed) {
  // Any speed other than single or double gives 2, so quadruple and six times speed share a code.
  return speed == kSpeedSingle ? 0 : speed == kSpeedDouble ? 1 : 2;
}

uint8_t Bcd(int value) {
  return ScsiTarget::BinToBcd(value);
}

}  // namespace

// The row is kept by address and has to outlive the recorder. A pause of 2 is the starting value,
// the same one ResetWriteState puts back.
JvcTeacRecorder::JvcTeacRecorder(zelk::AspiManager& manager, const JvcTeacModel& model)
    : ScsiDevice(manager), model_(&model) {
  rememberedPause_ = 2;
}

const int32_t* JvcTeacRecorder::GetWriteSpeeds() {
  return model_->ownSpeedsAlways ? model_->speeds : RegistryWriteSpeedsOr(model_->speeds);
}

JvcTeacRecorder::ImageLayout JvcTeacRecorder::Image() const {
  if (IsTeacImage())
    return {107, 93, 98, 105};
  // The TEAC answer is 11 bytes longer, and each of its offsets lies 11 bytes further on than the
  // JVC one.
  return {96, 82, 87, 94};
}

uint16_t JvcTeacRecorder::ReadConfig(int which, CwConfig& config) {
  const ImageLayout image = Image();
  // The low six bits set to 3Fh ask for all pages. For the JVC shape the top two bits of `which`
  // pass through and choose which set of values is returned; the TEAC shape ignores `which`.
  const uint8_t page = IsTeacImage() ? 0x3F : static_cast<uint8_t>(which | 0x3F);
  const uint8_t cdb[6] = {0x1A, 0x00, page, 0x00, image.length, 0x00};
  const uint16_t status = ExecCmd(cdb, image.length, kDataIn);
  if (status != kStatusOk)
    return status;
  const auto answer = Received();
  // The fields below are read at fixed offsets near the end of the answer, so a short one is
  // refused before stale or absent bytes can be taken for settings.
  if (answer.size() < image.length) {
    SetErrorText("The unit sent " + std::to_string(answer.size()) + " bytes of mode data, not " +
                 std::to_string(image.length));
    SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  config.speed = SpeedCodeOfFactor(FactorOfUnitCode(answer[image.speed]));
  config.blockSize = static_cast<uint16_t>(GetBE24(&answer[9]));
  config.testWrite = answer[image.testWrite] & 0x01;
  MediumFieldsFromType(answer[1], config);
  switch (model_->getConfig) {
    case JvcTeacGetBody::GJ:
    case JvcTeacGetBody::GJ6:
      config.dataForm = answer[image.dataForm] == 2 ? 1 : 0;
      break;
    case JvcTeacGetBody::GT:
      config.dataForm = 0;
      break;
    case JvcTeacGetBody::GT55:
      // The byte is compared as a signed number, so 80h and above count as negative and give 0,
      // where 2 to 7Fh give 1. The GJ bodies accept exactly 2.
      config.dataForm = static_cast<int8_t>(answer[image.dataForm]) >= 2 ? 1 : 0;
      break;
  }
  config.pauseSeconds = rememberedPause_;
  return kStatusOk;
}

uint16_t JvcTeacRecorder::FactorOfUnitCode(uint8_t code) const {
  // Codes other than 0 and 1 mean the fastest speed, including FFh, which reads as -1. Code 2 is
  // therefore 6x under GJ6 and 4x under the other bodies.
  const uint16_t fastest = model_->getConfig == JvcTeacGetBody::GJ6 ? kSpeedSix : kSpeedQuad;
  const auto signedCode = static_cast<int8_t>(code);
  return FactorOfSpeedCode(signedCode == 0   ? kSpeedSingle
                           : signedCode == 1 ? kSpeedDouble
                                             : fastest);
}

uint16_t JvcTeacRecorder::SpeedListSent(uint16_t status, uint8_t code) {
  // The speed is noted only once the unit has taken the list, so a refusal leaves the earlier note
  // standing.
  if (status == kStatusOk)
    NoteSpeedSent(FactorOfUnitCode(code));
  return status;
}

// Sends what the caller has already laid out in the transfer buffer. The length is one byte, so a
// list can't exceed 255 bytes.
uint16_t JvcTeacRecorder::ModeSelect6(uint8_t pageFormat, uint8_t length) {
  const uint8_t cdb[6] = {0x15, pageFormat, 0x00, 0x00, length, 0x00};
  return ExecCmd(cdb, length, kDataOut);
}

uint16_t JvcTeacRecorder::SetConfig(const CwConfig& config, int) {
  return ConfirmTestWrite(SendConfig(config), (config.testWrite & 0x01) != 0);
}

uint16_t JvcTeacRecorder::SendConfig(const CwConfig& config) {
  uint8_t* list = TransferBuffer();
  const bool testWrite = (config.testWrite & 0x01) != 0;
  if (model_->setConfig == JvcTeacSetBody::ST55) {
    rememberedPause_ = config.pauseSeconds;
    // The speed goes in a list of its own. A unit that refuses it would
    // write at some other speed than the one chosen, so its refusal ends the
    // configuration.
    std::memset(list, 0, 16);
    // The block descriptor is eight bytes long and follows a four-byte header, so the first page
    // begins at byte 12 in the lists built here. A four-byte page then makes 16 bytes in all and a
    // three-byte page makes 15.
    list[3] = 8;
    SetBlockDescriptor(list, config, 0);
    const uint8_t speed[4] = {0x31, 0x02,
                              config.speed == kSpeedSingle   ? uint8_t{0}
                              : config.speed == kSpeedDouble ? uint8_t{1}
                                                             : kFastestCode,
                              0x00};
    std::memcpy(&list[12], speed, sizeof speed);
    const uint16_t status = SpeedListSent(ModeSelect6(0x10, 16), speed[2]);
    if (status != kStatusOk)
      return status;
    std::memset(list, 0, 15);
    list[3] = 8;
    SetBlockDescriptor(list, config, 0);
    const uint8_t test[3] = {0x21, 0x01, static_cast<uint8_t>(testWrite ? 1 : 0)};
    std::memcpy(&list[12], test, sizeof test);
    return ModeSelect6(0x10, 15);
  }
  CwConfig scratch;
  // The read is made for the buffer more than for `scratch`: it leaves the unit's mode data in
  // `list`, and the cases below change only some of its bytes. A command put between this read and
  // the MODE SELECT would overwrite them.
  const uint16_t status = GetConfig(0, scratch);
  if (status != kStatusOk)
    return status;
  // The pause isn't among the fields sent to the unit or read from it. It is kept here, and
  // ReadConfig hands it back.
  rememberedPause_ = config.pauseSeconds;
  // This byte holds the data length in a mode answer but is reserved in a MODE SELECT list, where
  // it has to be zero.
  list[0] = 0;
  switch (model_->setConfig) {
    case JvcTeacSetBody::SJ: {
      const ImageLayout image = Image();
      list[image.speed] = UnitSpeedCode(config.speed);
      SetBlockDescriptor(list, config, 0xC1);
      // Bytes 5 to 7 are the descriptor's block count; zero leaves the block size unrestricted to
      // a number of blocks.
      std::memset(&list[5], 0, 3);
      // Only the two low bits change, and both change together: 05h becomes 07h with test write on
      // and 04h with it off.
      list[image.testWrite] =
          static_cast<uint8_t>((list[image.testWrite] & kNoTestWriteBits) | (testWrite ? 3 : 0));
      list[image.dataForm] = config.dataForm != 0 ? 2 : 0;
      return SpeedListSent(ModeSelect6(0x10, image.length), UnitSpeedCode(config.speed));
    }
    case JvcTeacSetBody::SJ20: {
      // Code 2 in the unit's mode data is its fastest speed; a unit already
      // there is asked for double speed when quadruple is wanted.
      const uint8_t reported = list[Image().speed];
      const uint8_t code =
          config.speed == kSpeedQuad ? (reported == 2 ? 1 : 2) : UnitSpeedCode(config.speed);
      SetBlockDescriptor(list, config, 0x82);
      // The three pages fill bytes 12 to 27, which gives the length of 28 sent below. Moving or
      // adding a page means changing that length too.
      const uint8_t pages[16] = {0x21,
                                 0x01,
                                 static_cast<uint8_t>(testWrite ? 3 : 0),
                                 0x22,
                                 0x07,
                                 0x00,
                                 0x00,
                                 static_cast<uint8_t>(config.dataForm != 0 ? 2 : 0),
                                 0x00,
                                 0x00,
                                 0x00,
                                 0x00,
                                 0x31,
                                 0x02,
                                 code,
                                 0x00};
      std::memcpy(&list[12], pages, sizeof pages);
      return SpeedListSent(ModeSelect6(0x10, 28), code);
    }
    case JvcTeacSetBody::ST:
    case JvcTeacSetBody::ST55: {
      SetBlockDescriptor(list, config, 0);
      const uint8_t pages[7] = {0x21, 0x01, static_cast<uint8_t>(testWrite ? 3 : 0),
                                0x31, 0x02, UnitSpeedCode(config.speed),
                                0x00};
      std::memcpy(&list[12], pages, sizeof pages);
      return SpeedListSent(ModeSelect6(0x10, 19), UnitSpeedCode(config.speed));
    }
  }
  // Reached only with a value that is none of the enumerators; the cases above all return.
  return kStatusFailed;
}

bool JvcTeacRecorder::EraseDisc() {
  if (!model_->erases)
    return ScsiDevice::EraseDisc();
  return BlankAndWait(*this, 0x00, true);
}

uint16_t JvcTeacRecorder::SelectTrack(uint8_t track) {
  // Bytes the unit does not fill then read as zero instead of as leftovers from an earlier
  // command.
  std::memset(TransferBuffer(), 0, kSelectTrackBytes);
  return ScsiDevice::SelectTrack(track);
}

std::span<const uint8_t> JvcTeacRecorder::ReadRawToc() {
  std::memset(TransferBuffer(), 0, kRawTocLength);
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  PutBE16(&cdb[7], kRawTocLength);
  if (ExecCmd(cdb, kRawTocLength, kDataIn) != kStatusOk)
    return {};
  const auto answer = Received();
  const auto stated = GetBE16At(answer, 0);
  // An answer without a full four-byte header gives an empty span, the same as a failed command,
  // so callers need a single test.
  if (!stated || answer.size() < 4)
    return {};
  // The stated length leaves out its own two bytes. A table of four descriptors is 4 + 4 * 11 = 48
  // bytes and states 46. The smaller of the stated and received sizes is used, and the span is
  // good only until the next command.
  return answer.first(std::min<size_t>(answer.size(), *stated + 2u));
}

int32_t JvcTeacRecorder::FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) {
  // Within a session the disc isn't asked again: the address comes from the last Flush. Only the
  // first track of a session needs the steps below.
  if (trackCounter_ != 0)
    return rememberedAddress_;
  // A blank check means that nothing is recorded yet, so writing starts at block 0. Other refusals
  // give -1, which callers take as no address.
  if (SelectTrack(1) != kStatusOk)
    return SenseKey() == kSenseBlankCheck ? 0 : -1;
  if (SelectedTrack()[kSelectedLastTrack] == 0)
    return 0;
  // A disc with tracks takes a new session where the last session's B0
  // point says the next program area begins. Without that point (the disc
  // is closed, or its table could not be read) there is nowhere to write:
  // block 0 would lie under the first track.
  const auto toc = ReadRawToc();
  if (toc.empty()) {
    SetErrorText("The table of contents could not be read: " + GetErrorText());
    return -1;
  }
  int32_t next = -1;
  for (size_t at = 4; at + kRawDescriptor <= toc.size(); at += kRawDescriptor) {
    const uint8_t* d = &toc[at];
    // Only the point of the last complete session counts, whose number is in byte 3 of the header.
    // The added 150 blocks leave room for the pregap, which WriteTrack writes below the address
    // returned here.
    if (d[3] == kPointNextArea && d[0] == toc[3])
      next = BcdMsfToLba(d[4], d[5], d[6]) + kPregapBlocks;
  }
  if (next < 0)
    SetErrorText("The disc takes no further session");
  return next;
}

bool JvcTeacRecorder::SetLimits(int32_t address, int32_t count) {
  zelk::DrvTrace("SetLimits( lad=%li, nr=%li )", static_cast<long>(address),
                 static_cast<long>(count));
  uint8_t cdb[12] = {0xB3, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  // Addresses can be negative: -150, the start of the first pregap, goes out as FFFFFF6A. The area
  // applies to the SetSubcode that follows, so the two calls belong together.
  PutBE32(&cdb[2], static_cast<uint32_t>(address));
  PutBE32(&cdb[6], static_cast<uint32_t>(count));
  // An area the unit did not take would get the sub-code of the area before
  // it: the refusal ends the write.
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

bool JvcTeacRecorder::SetSubcode(uint8_t p, uint8_t qadr, int track, int index) {
  zelk::DrvTrace("SetSubcode( p=%i, qadr=0x%02x, track=%i, index=%i )", int{p}, int{qadr},
                 static_cast<int>(static_cast<uint8_t>(track)),
                 static_cast<int>(static_cast<uint8_t>(index)));
  const uint8_t cdb[10] = {0xC2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00};
  // These four bytes overwrite the start of the transfer buffer, so silence or data must be put
  // there after this call. SendToc uses the same opcode with a longer list.
  uint8_t* list = TransferBuffer();
  list[0] = p;
  list[1] = qadr;
  list[2] = Bcd(track);
  list[3] = Bcd(index);
  return ExecCmd(cdb, 4, kDataOut) == kStatusOk;
}

void JvcTeacRecorder::SetTocEntry(int number, uint8_t control, uint8_t point, int32_t lba) {
  // `number` is the place in the table, counted from 1. `point` is stored as it comes, so callers
  // convert a track number to BCD themselves and pass A2h as it is.
  uint8_t* entry = TocEntry(number);
  uint8_t minute = 0, second = 0, frame = 0;
  LbaToMsf(lba, minute, second, frame);
  entry[0] = control;
  entry[1] = point;
  entry[2] = Bcd(minute);
  entry[3] = Bcd(second);
  entry[4] = Bcd(frame);
}

void JvcTeacRecorder::CompleteToc(int tracks, uint8_t control, uint8_t firstPoint,
                                  uint8_t lastTrack) {
  // Only the header is cleared; the track entries made so far stay. A0 and A1 go behind them, and
  // the caller has to add A2 as entry tracks + 3 before sending. `firstPoint` is already BCD,
  // `lastTrack` is not.
  std::memset(toc_, 0, kJvcTeacTocHeader);
  const uint8_t a0[5] = {control, 0xA0, firstPoint, 0, 0};
  const uint8_t a1[5] = {control, 0xA1, Bcd(lastTrack), 0, 0};
  std::memcpy(TocEntry(tracks + 1), a0, sizeof a0);
  std::memcpy(TocEntry(tracks + 2), a1, sizeof a1);
}

uint16_t JvcTeacRecorder::SendToc(int tracks) {
  // Beyond the track entries come A0, A1 and A2 at five bytes each and three bytes of header, 18
  // in all. One track makes 23 bytes.
  const auto length = static_cast<uint32_t>(kJvcTeacTocEntry * tracks + 18);
  uint8_t cdb[10] = {0xC2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0x00};
  PutBE16(&cdb[7], length);
  std::memcpy(TransferBuffer(), toc_, length);
  return ExecCmd(cdb, length, kDataOut);
}

uint16_t JvcTeacRecorder::Vendor12(uint8_t opcode, uint8_t byte1, uint8_t byte5) {
  const uint8_t cdb[12] = {opcode, byte1, 0, 0, 0, byte5, 0, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t JvcTeacRecorder::WriteTrack(uint8_t kind, uint8_t, uint8_t, uint8_t, uint8_t,
                                     uint32_t length, int32_t nextWritable, uint8_t) {
  if (model_->track == JvcTeacTrackBody::EcThenW) {
    Vendor12(0xEC, 0x01, 0x00);
    Vendor12(0xEC, 0x00, 0x00);
  }
  // Tested before the counter goes up, which keeps the entries written to toc_ within the tracks
  // it has room for.
  if (trackCounter_ >= kJvcTeacTocMaxTracks) {
    SetErrorText("A session holds at most " + std::to_string(kJvcTeacTocMaxTracks) + " tracks");
    SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  const bool audio = kind == kAudioKind;
  const int32_t a = nextWritable;
  const auto blocks = static_cast<int32_t>(length);
  ++trackCounter_;
  // The place in the table counts from 1 in each session, while the track number goes on from
  // GetTrackCount(). With 2 there, the first new track is entry 1 with point 03h.
  const int track = GetTrackCount() + trackCounter_;
  const uint8_t q = audio ? kAudioControl : kDataControl;
  // Index 0 over the pregap, index 1 from the first block, and from the
  // second block on the rest of the track with the two run-out blocks,
  // P flag off.
  if (!SetLimits(a - kPregapBlocks, kPregapBlocks) || !SetSubcode(1, q, track, 0) ||
      !SetLimits(a, 1) || !SetSubcode(1, q, track, 1) || !SetLimits(a + 1, blocks + 1) ||
      !SetSubcode(0, q, track, 1))
    return GetStatus();
  // For a track of 1000 blocks at 0 the audio or data ends at 1000 and the run-out at 1002. Once
  // the pregap is written, 150 more make 1152 the start of the next track.
  endAddress_ = a + blocks;
  nextTrackAddress_ = a + blocks + kRunOutBlocks;
  SetTocEntry(trackCounter_, q, Bcd(track), a);
  // Has to come after the SetSubcode calls, which leave their lists in this buffer.
  std::memset(TransferBuffer(), 0, kSilenceBytes);
  const int32_t blockSize = audio ? kAudioBlock : kDataBlock;
  // An audio pregap is written whole, in 30 runs of five blocks. A data pregap skips the first run
  // and starts at a - 145, with 29 runs.
  for (int32_t i = audio ? 0 : 1; i < kPregapBlocks / kPregapRun; ++i) {
    const uint16_t status = Write_1(static_cast<uint32_t>(a - kPregapBlocks + kPregapRun * i),
                                    kPregapRun, 0, static_cast<uint16_t>(blockSize));
    if (status != kStatusOk)
      return status;
  }
  // The next track's pregap starts right behind this track's run-out.
  nextTrackAddress_ += kPregapBlocks;
  return kStatusOk;
}

uint16_t JvcTeacRecorder::SendWrite(int32_t lba, int32_t count, bool last, int32_t blockSize) {
  uint8_t cdb[10] = {0x2A, 0x00, 0, 0, 0, 0, 0x00, 0, 0, 0x00};
  PutBE32(&cdb[2], static_cast<uint32_t>(lba));
  PutBE16(&cdb[7], static_cast<uint32_t>(count));
  // The control byte is 80h on every run but the last, and 0 on the run that ends the track.
  cdb[9] = last ? 0x00 : 0x80;
  // A negative count or block size is turned into 0 before widening; otherwise it would become a
  // huge transfer length.
  const uint32_t bytes = BlockBytes(count < 0 ? 0 : static_cast<uint64_t>(count),
                                    blockSize < 0 ? 0 : static_cast<uint64_t>(blockSize));
  // The unit is still writing its buffer and has not taken these blocks; they
  // go to it again, for a bounded time.
  const uint16_t status = WriteRunResendingLongWrite(*this, sizeof cdb, cdb, bytes);
  // Moves only after a write that succeeded, so EndDAO can compare it with the end of the layout.
  if (status == kStatusOk)
    writtenTo_ = lba + count;
  return status;
}

uint16_t JvcTeacRecorder::WriteBlocksLast(int32_t lba, int32_t count, uint8_t last,
                                          int32_t blockSize) {
  // Takes the caller's word on whether the run is the last and does not look at endAddress_.
  zelk::DrvTrace("Write_1( %li, %li, %s, %li )", static_cast<long>(lba), static_cast<long>(count),
                 last != 0 ? "last" : ".", static_cast<long>(count) * blockSize);
  return SendWrite(lba, count, last != 0, blockSize);
}

uint16_t JvcTeacRecorder::Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock,
                                  uint16_t blockSize) {
  // Pregaps, silence and the caller's data all come through here, so this one test stops them
  // before any block is sent.
  if (SimulationUnconfirmed())
    return kStatusFailed;
  // A pregap address such as -150 arrives as a large unsigned number and is turned back here.
  // Count and block size are narrowed to signed 16 bits, so both must stay below 32768.
  const auto start = static_cast<int32_t>(lba);
  const int32_t blocks = static_cast<int16_t>(count);
  const int32_t size = static_cast<int16_t>(blockSize);
  if (model_->write == JvcTeacWriteBody::P55)
    return WriteBlocksLast(start, blocks, 0, size);
  // The run that ends the track (or the disc-at-once program area) tells the
  // unit so, whether or not the caller knew.
  const bool last = lastBlock != 0 || start + blocks == endAddress_;
  if (model_->write == JvcTeacWriteBody::PJ)
    zelk::DrvTrace("Write_1( %li, %li, %s, %li )", static_cast<long>(start),
                   static_cast<long>(blocks), lastBlock != 0 ? "last" : ".",
                   static_cast<long>(blocks) * size);
  return SendWrite(start, blocks, last, size);
}

uint16_t JvcTeacRecorder::FlushTrack(uint32_t address) {
  // A successful flush moves rememberedAddress_ on to nextTrackAddress_. The next FirstWriteAdress
  // returns that value, and Fixation works out the lead-out from it. Only F55 uses `address`, as
  // the place for its run-out.
  switch (model_->flush) {
    // The wait is 7 minutes 50 seconds and holds the calling thread for all of it.
    case JvcTeacFlushBody::FJ: {
      // The unit writes its buffer out and the run-out behind the track and
      // answers only when asked after that.
      platform::SleepMs(kFlushWaitMs);
      const uint16_t status = Vendor12(0xE1, 0x00, 0x00);
      if (status == kStatusOk)
        rememberedAddress_ = nextTrackAddress_;
      return status;
    }
    case JvcTeacFlushBody::FT: {
      const uint16_t status = Vendor12(0xE1, 0x00, 0x00);
      if (status != kStatusOk)
        return status;
      Vendor12(0xE4, 0x00, 0x80);
      CwConfig scratch;
      // The mode data itself is not used. Reading it back shows that the unit answers again, and
      // the address moves on only after that.
      const uint16_t read = GetConfig(0, scratch);
      if (read != kStatusOk)
        return read;
      rememberedAddress_ = nextTrackAddress_;
      return kStatusOk;
    }
    case JvcTeacFlushBody::F55: {
      // Two audio blocks, 4704 bytes of zeros. They go out marked as the last run, and E1 is sent
      // after them whatever their result.
      std::memset(TransferBuffer(), 0, kRunOutBlocks * kAudioBlock);
      const uint16_t runOut =
          WriteBlocksLast(static_cast<int32_t>(address), kRunOutBlocks, 1, kAudioBlock);
      const uint16_t status = Vendor12(0xE1, 0x00, 0x00);
      rememberedAddress_ = nextTrackAddress_;
      // A run-out the unit did not take leaves the track unfinished.
      return runOut != kStatusOk ? runOut : status;
    }
  }
  return kStatusFailed;
}

uint16_t JvcTeacRecorder::Flush(uint8_t, uint8_t, uint8_t, uint32_t address, uint8_t, uint8_t) {
  return FlushTrack(address);
}

bool JvcTeacRecorder::WaitUntilReady(uint32_t stepSeconds) {
  const uint64_t deadline = platform::NowMs() + uint64_t{kJvcTeacReadyMinutes} * kMsPerMinute;
  // The unit is asked at least once, and the deadline is looked at only after a refusal. The wait
  // can therefore run over by up to one step.
  while (TestUnitReady() != kStatusOk) {
    if (platform::NowMs() >= deadline) {
      SetErrorText("Unit not ready after " + std::to_string(kJvcTeacReadyMinutes) +
                   " minutes: " + GetErrorText());
      SetStatus(kStatusFailed);
      return false;
    }
    SleepSeconds(stepSeconds);
  }
  return true;
}

uint16_t JvcTeacRecorder::Fixation(uint8_t kind, uint8_t, int32_t multisession, int32_t track) {
  const int n = trackCounter_;
  // Without a track there is no first or last entry to build the table from.
  if (n < 1) {
    SetErrorText("No track was written in this session");
    SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  const uint8_t lastControl = TocEntry(n)[0];
  CompleteToc(n, lastControl, TocEntry(1)[1], static_cast<uint8_t>(track));
  // The last Flush left rememberedAddress_ 150 blocks past the run-out, so taking them off puts
  // the lead-out right behind it: 1152 gives 1002 for a track of 1000 blocks at 0. This must come
  // before the address is cleared below.
  SetTocEntry(n + 3, TocEntry(1)[0], 0xA2, rememberedAddress_ - kPregapBlocks);
  // Cleared before anything is sent, so even after a refusal the session counts as over and the
  // next FirstWriteAdress asks the disc again.
  trackCounter_ = 0;
  rememberedAddress_ = 0;
  // A table the unit did not take would close the session over a table of
  // contents that is not the disc's.
  const uint16_t sent = SendToc(n);
  if (sent != kStatusOk)
    return sent;
  const uint16_t status = Vendor12(0xE3, 0x00, multisession != 0 ? 0x00 : 0x80);
  // A failed status with sense key and additional code both zero reports no error, so it passes as
  // success, and the stored status is set to match.
  if (status != kStatusOk && !(HasSense() && SenseKey() == kSenseNoSense && SenseAsc() == 0)) {
    return status;
  }
  SetStatus(kStatusOk);
  // Only kind 1 waits for the unit to finish; other kinds return as soon as the command is
  // accepted.
  if (kind == 1 && !WaitUntilReady(kFixationReadyStep))
    return kStatusFailed;
  return GetStatus();
}

bool JvcTeacRecorder::WriteSilence(int32_t first, int32_t blocks, int32_t run, bool lastRunMarked) {
  // Silence, whatever the last command left in the buffer.
  std::memset(TransferBuffer(), 0, kSilenceBytes);
  // `blocks` should be a multiple of `run`, as the last run is not shortened: 150 blocks go as 15
  // runs of ten or 30 of five. With marking on, the run at 145 of the latter is the last.
  for (int32_t done = 0; done < blocks; done += run) {
    const bool last = lastRunMarked && done + run >= blocks;
    if (Write_1(static_cast<uint32_t>(first + done), static_cast<uint32_t>(run), last ? 1 : 0,
                kAudioBlock) != kStatusOk)
      return false;
  }
  return true;
}

bool JvcTeacRecorder::PrepareDAO(CwLayout& layout, uint8_t) {
  // Sets the unit to 2352-byte blocks, announces the areas of the disc while filling in the table
  // of contents, sends that table and then writes the first pregap. The caller writes the program
  // area afterwards.
  const int n = layout.TracksInUse();
  if (n < 1)
    return false;
  const bool d55 = model_->dao == JvcTeacDaoBody::D55;
  // Stays false until the last step has succeeded, so after a failure partway EndDAO does not
  // write a post-gap.
  discAtOnce_ = false;
  if (d55) {
    std::memset(toc_, 0, sizeof toc_);
    Vendor12(0xEC, 0x01, 0x00);
    Vendor12(0xEC, 0x00, 0x00);
  } else {
    trackCounter_ = static_cast<int16_t>(n);
  }
  {
    const uint8_t cdb[12] = {0xE6, 0x00, 0xFF, 0xFF, 0xFF, 0xFB, 0x00, 0x05, 0x22, 0xD8, 0, 0};
    ExecCmd(cdb, 4, kDataIn);
  }
  CwConfig record;
  if (GetConfig(0, record) != kStatusOk)
    return false;
  // The unit's current settings were read first so that only the fields changed here differ when
  // they are sent back.
  record.blockSize = kAudioBlock;
  if (!d55)
    record.dataForm = 1;
  if (SetConfig(record, 0) != kStatusOk)
    return false;
  if (d55) {
    // Four bytes of header, eight of block descriptor and nine for page 22h.
    constexpr uint8_t kPageLength = 21;
    uint8_t* list = TransferBuffer();
    // What a refused MODE SENSE leaves behind is not sent back as a page.
    std::memset(list, 0, kPageLength);
    const uint8_t sense[6] = {0x1A, 0x00, 0x22, 0x00, kPageLength, 0x00};
    ExecCmd(sense, kPageLength, kDataIn);
    list[0] = 0;
    list[1] = 0x82;
    list[3] = 8;
    list[4] = 0x04;
    std::memset(&list[5], 0, 3);
    PutBE24(&list[9], kAudioBlock);
    // The fifth byte of page 22h, the same one that SJ20 sets for the data form.
    list[16] = 2;
    ModeSelect6(0x10, kPageLength);
  } else {
    std::memset(toc_, 0, sizeof toc_);
  }
  Vendor12(0xE4, 0x00, 0x80);
  // After the loop q, t and end still hold the values of the last track; the post-gap area and the
  // closing points are built from them.
  uint8_t q = kAudioControl;
  int t = 1;
  int32_t end = 0;
  for (int k = 0; k < n; ++k) {
    const CwTrackEntry& entry = layout.Track(k);
    const auto s = static_cast<int32_t>(entry.start.ToFrames());
    const auto g = static_cast<int32_t>(entry.pregap.ToFrames());
    const auto length = static_cast<int32_t>(entry.length.ToFrames());
    q = entry.mode == kModeAudio ? kAudioControl : kDataControl;
    t = entry.number;
    // The first track gets a pregap from -150 to 0 whatever its entry says. A later track gets one
    // only if its entry has it: a start of 20000 with 150 blocks of pregap announces 19850 to
    // 19999 as index 0.
    if (k == 0) {
      if (!SetLimits(-kPregapBlocks, kPregapBlocks) || !SetSubcode(1, q, t, 0))
        return false;
    } else if (g != 0) {
      if (!SetLimits(s - g, g) || !SetSubcode(1, q, t, 0))
        return false;
    }
    if (!SetLimits(s, length) || !SetSubcode(0, q, t, 1))
      return false;
    SetTocEntry(k + 1, q, Bcd(t), s);
    end = s + length;
  }
  // The post-gap follows the audio of the last track, and the lead-out
  // follows the post-gap.
  int32_t leadOut = end;
  // With the audio ending at 300000, the area announced reaches 300159 and the lead-out is put at
  // 300150. For D55 the lead-out stands at 300000 itself.
  if (!d55) {
    endAddress_ = end;
    if (!SetLimits(endAddress_, kPostGapArea) || !SetSubcode(1, q, t, 1))
      return false;
    leadOut = end + kPostGapBlocks;
    rememberedAddress_ = endAddress_;
  }
  // The points name 1 as the first track and n as the last, while the entries carry the layout's
  // own numbers. The two agree only if the layout numbers its tracks from 1 without gaps.
  CompleteToc(n, q, 0x01, static_cast<uint8_t>(n));
  SetTocEntry(n + 3, q, 0xA2, leadOut);
  if (SendToc(n) != kStatusOk)
    return false;
  // A four-byte header and one block descriptor: density 04h, as DensityFor gives for audio, and a
  // block length of 0930h, which is 2352.
  static constexpr uint8_t kDiscAtOnceList[12] = {0x00, 0x83, 0x00, 0x08, 0x04, 0x00,
                                                  0x00, 0x00, 0x00, 0x00, 0x09, 0x30};
  if (!d55) {
    std::memcpy(TransferBuffer(), kDiscAtOnceList, sizeof kDiscAtOnceList);
    ModeSelect6(0x00, sizeof kDiscAtOnceList);
  }
  // Fills the area announced for the first track. None of these runs is marked as the last, since
  // the program area follows directly.
  if (!WriteSilence(-kPregapBlocks, kPregapBlocks, kFirstPregapRun, false))
    return false;
  if (!d55) {
    // The list has to be copied in again because WriteSilence has cleared the buffer.
    std::memcpy(TransferBuffer(), kDiscAtOnceList, sizeof kDiscAtOnceList);
    ModeSelect6(0x00, sizeof kDiscAtOnceList);
  }
  discAtOnce_ = true;
  return true;
}

bool JvcTeacRecorder::EndDAO(CwLayout& layout) {
  if (model_->dao == JvcTeacDaoBody::D55) {
    // SYNCHRONIZE CACHE: the unit writes out what it still holds, and its answer is the result.
    const uint8_t cdb[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return ExecCmd(cdb, 0, kNoData) == kStatusOk;
  }
  const int n = layout.TracksInUse();
  if (n < 1)
    return false;
  const CwTrackEntry& last = layout.Track(n - 1);
  const auto end = static_cast<int32_t>(last.start.ToFrames() + last.length.ToFrames());
  // After a preparation the unit refused, or a program area that stopped
  // short, a post-gap would land where no area or no audio is: the session
  // cannot be ended.
  const bool prepared = std::exchange(discAtOnce_, false);
  // The flag was taken and cleared in one step, so a second call is refused too. writtenTo_ equals
  // the end only if the last successful write finished exactly there.
  if (!prepared || writtenTo_ != end) {
    SetErrorText("The disc-at-once session was not written to its end");
    SetStatus(kStatusFailed);
    return false;
  }
  // The post-gap: silence behind the last track's audio, never over it.
  if (!WriteSilence(end, kPostGapBlocks, kPregapRun, true))
    return false;
  // The flush is sent only after the unit reports ready, asked every five seconds.
  if (!WaitUntilReady(kEndReadyStep))
    return false;
  if (Flush(0, 0, 0, 0, 0, 0) != kStatusOk)
    return false;
  // Set after the flush, which moves rememberedAddress_ to nextTrackAddress_, a value that
  // WriteTrack keeps and disc-at-once does not.
  rememberedAddress_ = end;
  return true;
}

uint16_t JvcTeacRecorder::ResetWriteState() {
  rememberedPause_ = 2;
  // With the counter at zero, FirstWriteAdress looks at the disc again instead of using a
  // remembered address.
  trackCounter_ = 0;
  rememberedAddress_ = 0;
  nextTrackAddress_ = 0;
  return kStatusOk;
}

uint16_t JvcTeacRecorder::ReadCDDA(uint32_t lba, uint16_t count, uint32_t flag) {
  uint8_t cdb[12] = {0xD8, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE32(&cdb[6], count);
  const uint32_t bytes = BlockBytes(count, flag != 0 ? 2368 : 2352);
  const uint16_t status = ExecCmd(cdb, bytes, kDataIn);
  if (status == kStatusOk)
    return status;
  // A recovered error is the data all the same, and so is the vendor code
  // D7h that these units give with it; with any other sense key the data
  // did not come.
  const uint8_t key = SenseKey();
  if (key == kSenseRecoveredError || (key == kSenseNoSense && SenseAsc() == 0xD7)) {
    // The stored status is corrected along with the result, so a later GetStatus() does not report
    // a failure for data that came.
    SetStatus(kStatusOk);
    return kStatusOk;
  }
  return status;
}

uint32_t JvcTeacRecorder::GetFreeBlocks() {
  const int32_t next = FirstWriteAdress(0, 0, 0, 0);
  if (next == -1)
    return 0;
  const uint8_t cdb[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  if (ExecCmd(cdb, 8, kDataIn) != kStatusOk)
    return 0;
  const auto value = GetBE32At(Received(), 0);
  if (!value)
    return 0;
  auto capacity = static_cast<int32_t>(*value);
  // A value outside the range counts as no capacity, which makes the result 0. A believable one
  // gives the difference: 330000 with writing to start at 12000 leaves 318000 blocks.
  if (capacity < 0 || capacity > kMostBlocks)
    capacity = 0;
  const int32_t free = capacity - next;
  return free < 0 ? 0 : static_cast<uint32_t>(free);
}

uint32_t JvcTeacRecorder::GetCapacity() {
  const uint8_t vendor[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0x80};
  if (ExecCmd(vendor, 8, kDataIn) != kStatusOk)
    return 0;
  const auto first = GetBE32At(Received(), 0);
  const uint8_t plain[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  if (!first || ExecCmd(plain, 8, kDataIn) != kStatusOk)
    return 0;
  const auto second = GetBE32At(Received(), 0);
  // Both answers are needed, so if either command fails or comes up short the result is 0.
  return second ? *first + *second : 0;
}

uint8_t JvcTeacRecorder::GetLastSessionStart(uint32_t& lba) {
  const uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0};
  if (ExecCmd(cdb, 12, kDataIn) != kStatusOk)
    return 0;
  const auto answer = Received();
  if (answer.size() < 4)
    return 0;
  // Taken out now, because ReadRawToc sends a command of its own and replaces this answer.
  const uint8_t last = answer[3];
  const auto toc = ReadRawToc();
  for (size_t at = 4; at + kRawDescriptor <= toc.size(); at += kRawDescriptor) {
    const uint8_t* d = &toc[at];
    if (d[3] == Bcd(last) && d[0] == last) {
      // `lba` is set only when a descriptor matches. Otherwise it keeps the caller's value
      // although the number is still returned, so the caller should give it a value beforehand.
      lba = static_cast<uint32_t>(BcdMsfToLba(d[8], d[9], d[10]));
      break;
    }
  }
  return last;
}

uint16_t JvcTeacRecorder::Load() {
  uint16_t status = kStatusOk;
  switch (model_->load) {
    case JvcTeacLoadBody::Base:
      return ScsiDevice::Load();
    case JvcTeacLoadBody::E7: {
      const uint8_t cdb[10] = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      status = ExecCmd(cdb, 0, kNoData);
      break;
    }
    case JvcTeacLoadBody::StartStop: {
      // START STOP UNIT with the start and load bits both set, which draws the disc in and spins
      // it up.
      const uint8_t cdb[6] = {0x1B, 0x00, 0x00, 0x00, 0x03, 0x00};
      status = ExecCmd(cdb, 0, kNoData);
      break;
    }
  }
  // A tray that did not close is a failed load, not a loaded disc.
  return status;
}

bool JvcTeacRecorder::SendVendorCommandED() {
  const uint8_t cdb[12] = {0xED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The list goes through the transfer buffer and replaces whatever was there.
  std::memcpy(TransferBuffer(), kVendorEdList, sizeof kVendorEdList);
  return ExecCmd(cdb, sizeof kVendorEdList, kDataOut) == kStatusOk;
}

}  // namespace devlib
