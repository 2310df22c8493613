/*
 * Drives CD writers that want a whole disc as raw 2368-byte blocks in disc-at-once, and sets up
 * page 05 or defers to the base recorder in track-at-once. PrepareDAO copies the layout, selects
 * raw mode, writes lead-in and first pregap, and then raises discAtOnce_, which turns Write_1 to
 * WriteProgram. WriteProgram moves programNext_ on with each accepted run, and EndDAO adds
 * post-gap and lead-out once that counter stands at the end of the last track. Page lists and
 * outgoing blocks are built in one transfer buffer, so a step must send its contents before the
 * next step builds there. The model record picks the body for each operation that differs between
 * units.
 */
#include "engine/devlib/models/raw/raw_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/page05_fields.h"
#include "engine/devlib/models/shared_bodies.h"
#include "platform/clock.h"

namespace devlib {
namespace {

using namespace page05;
using namespace page05::list10;

// Lengths of the MODE SELECT(10) lists of page 05, and of the area cleared
// before one is built.
constexpr size_t kListBytes = 60;
constexpr size_t kListArea = 256;
// 50 bytes of page follow the eight-byte header and the two bytes for page code and length: 8 + 2
// + 50 = 60, which is kListBytes.
constexpr uint8_t kFreshPageLength = 0x32;
constexpr uint8_t kRaw = 0x03;
// Data block type 1: 2352 bytes of audio and 16 of P-Q sub-channel.
constexpr uint8_t kRawWithPq = 1;
constexpr uint8_t kAudioKind = 4;

constexpr uint32_t kAudioBytes = 2352;
constexpr long kLeadInEnd = 450000;  // 100:00:00, where the program area's time starts over
// Absolute time is LBA + 150, so block -150 is 00:00:00 and block 0 is 00:02:00.
constexpr int32_t kFirstPregapStart = -150;
constexpr int32_t kFirstPregapBlocks = 150;
constexpr int32_t kPostGapBlocks = 150;
// 90 seconds at 75 blocks a second.
constexpr int32_t kLeadOutBlocks = 6750;
constexpr int32_t kLeadInRun = 15;
// Must divide kFirstPregapBlocks: the pregap loop in PrepareDAO sends full runs and does not
// shorten the last one.
constexpr int32_t kPregapRun = 5;
constexpr int32_t kEndRun = 10;
// Each table entry stands in three blocks in a row before the next one follows.
constexpr int kBlocksPerTocEntry = 3;
// The most records of 2368 bytes the transfer buffer holds.
constexpr uint32_t kRecordsPerCommand = kTransferBufferSize / kRawBlockBytes;
constexpr uint32_t kSettleMs = 10000;
constexpr uint32_t kReadyBefore = 5;
constexpr uint32_t kReadyAfter = 20;
// These units report a closed session long before its lead-in is written.
constexpr uint64_t kTimedFixationMs = 190 * 1000;
constexpr uint32_t kDiscInformationBytes = 34;
// Minute, second and frame of the lead-in's start stand in bytes 17 to 19 of the disc information,
// in binary, not BCD.
constexpr size_t kLeadInStartByte = 17;
constexpr uint32_t kTrackInformationBytes = 28;
constexpr uint32_t kPage05SenseBytes = 72;

// The session format of page 05 and block type of each kind of track.
struct TrackPage {
  uint8_t blockType;
  uint8_t modeByte;
  uint8_t sessionFormat;
  bool onlyFirstTrack;
};
// Indexed by mode - 1, so the order is fixed. The last row's session format is set just for the
// first track of a session; other tracks keep the zero of the fresh page.
constexpr TrackPage kDataTracks[] = {
    {8, 0xC4, 0x00, false}, {10, 0xC4, 0x20, false}, {12, 0xC4, 0x20, true}};

long Frames(const Msf& msf) {
  return msf.ToFrames();
}

void TraceRecord(const PqRecord& r) {
  zelk::DrvTrace("%x %x %x %x %x %x %x %x %x %x %x %x %x %x %x %x\n", r[0], r[1], r[2], r[3], r[4],
                 r[5], r[6], r[7], r[8], r[9], r[10], r[11], r[12], r[13], r[14], r[15]);
}

void TraceHex(const char* begin, std::span<const uint8_t> bytes, const char* end) {
  zelk::DrvTrace("%s", begin);
  std::string line;
  for (uint8_t b : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", b);
    line += hex;
  }
  zelk::DrvTraceText(line);
  zelk::DrvTrace("%s", end);
}

}  // namespace

// The model is kept by address, so it must outlive the recorder.
template <class Base>
RawDaoRecorder<Base>::RawDaoRecorder(zelk::AspiManager& manager, const RawModel& model)
    : Base(manager), model_(&model) {}

// Units with their own configuration are answered from the copy SetConfig keeps, without a command
// to the unit. WriteTrack and Fixation take the test-write flag from here.
template <class Base>
uint16_t RawDaoRecorder<Base>::GetConfig(int which, CwConfig& config) {
  if (model_->config == RawConfigBody::Atapi)
    return Dev_ATAPIRecorder::GetConfig(which, config);
  config = config_;
  // The speed chosen last (by SetConfig or straight through SetSpeed) is the
  // one to send back; the copy alone would reset a chosen 10x to the
  // record's older code.
  if (this->ChosenSpeed() != 0)
    config.speed = SpeedCodeOfFactor(this->ChosenSpeed());
  return kStatusOk;
}

// Overwrites whatever the transfer buffer held. Fields not set here stay zero, so callers set
// their own fields after this call and before SendFreshPage.
template <class Base>
void RawDaoRecorder<Base>::FreshPage(uint8_t writeType, bool testWrite) {
  uint8_t* list = this->TransferBuffer();
  std::memset(list, 0, kListArea);
  list[kHeader] = 0x05;
  list[kHeader + 1] = kFreshPageLength;
  list[kWriteTypeByte] = static_cast<uint8_t>(writeType | (testWrite ? kTestWriteBit : 0));
}

// Sends the list FreshPage began. The twelve-byte form is the same command with two zero bytes
// behind it; one Fixation body needs it.
template <class Base>
uint16_t RawDaoRecorder<Base>::SendFreshPage(bool twelveBytes) {
  if (twelveBytes) {
    const uint8_t cdb[12] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, kListBytes, 0, 0, 0};
    return this->ExecCmd(cdb, kListBytes, kDataOut);
  }
  const uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, kListBytes, 0};
  return this->ExecCmd(cdb, kListBytes, kDataOut);
}

template <class Base>
uint16_t RawDaoRecorder<Base>::SetConfig(const CwConfig& config, int flag) {
  // Stored before anything can fail and for both kinds of model, because PrepareDAO reads the
  // test-write flag from this copy directly.
  config_ = config;
  if (model_->config == RawConfigBody::Atapi) {
    zelk::DrvTrace("WriteSpeeed: %d\n", static_cast<int>(config.speed));
    return Dev_ATAPIRecorder::SetConfig(config, flag);
  }
  zelk::DrvTraceText(Name() + " :: SetConfig: 1\n");
  this->blockSize_ = config.blockSize;
  const uint16_t factor =
      CueRecorder::SpeedFactor(SetConfigBody::S1, config.speed, this->ChosenSpeed());
  zelk::DrvTraceText(Name() + " :: SetConfig: 2\n");
  zelk::DrvTraceText(Name() + " :: speed: " + std::to_string(config.speed) + "\n");
  // A refused speed ends the call before the page is sent, so the unit keeps its earlier write
  // parameters.
  if (!this->SetSpeed(factor))
    return kStatusFailed;
  FreshPage(kTrackAtOnce, config.testWrite != 0);
  PutBE16(this->TransferBuffer() + kPauseBytes, kPauseFrames);
  zelk::DrvTraceText(Name() + " :: SetConfig sizeof( atapi_set_mode): 60\n");
  const uint16_t status = SendFreshPage(false);
  zelk::DrvTraceText(Name() + " :: SetConfig ModeSelect retval: " + std::to_string(status) + "\n");
  return this->ConfirmTestWrite(status, config.testWrite != 0);
}

template <class Base>
int32_t RawDaoRecorder<Base>::FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length,
                                               uint8_t flags) {
  if (!model_->firstAddressTwice)
    return Dev_ATAPIRecorder::FirstWriteAdress(kind, mode, length, flags);
  // The first answer goes to the trace alone; the caller gets the answer of the second call.
  const int32_t first = Dev_ATAPIRecorder::FirstWriteAdress(kind, mode, length, flags);
  zelk::DrvTraceText(Name() + " :: FirstWriteAdress: " + std::to_string(first));
  return Dev_ATAPIRecorder::FirstWriteAdress(kind, mode, length, flags);
}

// The area is cleared first, so a short reply leaves zeros behind it in the buffer, not bytes of
// an earlier command.
template <class Base>
bool RawDaoRecorder<Base>::ReadDiscInformation(uint32_t length) {
  std::memset(this->TransferBuffer(), 0, kListArea);
  uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], static_cast<uint16_t>(length));
  return this->ExecCmd(cdb, length, kDataIn) == kStatusOk;
}

// Sets the page for one track-at-once track. Models with an Atapi body leave this to the generic
// recorder; the others build a fresh page and ignore the two options, the length, the next
// writable address and the last-track flag.
template <class Base>
uint16_t RawDaoRecorder<Base>::WriteTrack(uint8_t kind, uint8_t mode, uint8_t sessionFormatFlag,
                                          uint8_t option1, uint8_t option2, uint32_t length,
                                          int32_t nextWritable, uint8_t lastTrack) {
  const RawTrackBody body = model_->track;
  if (body == RawTrackBody::AtapiAfterDiscInfo) {
    // The results are dropped: a failed read does not stop the track.
    for (int i = 0; i < 2; ++i) {
      zelk::DrvTrace("testCD: READ DISC INFORMATION\n");
      ReadDiscInformation(kDiscInformationBytes);
    }
  }
  if (body == RawTrackBody::Atapi || body == RawTrackBody::AtapiAfterDiscInfo)
    return Dev_ATAPIRecorder::WriteTrack(kind, mode, sessionFormatFlag, option1, option2, length,
                                         nextWritable, lastTrack);
  CwConfig config;
  const uint16_t status = GetConfig(0, config);
  if (status != kStatusOk)
    return status;
  FreshPage(kTrackAtOnce, config.testWrite != 0);
  uint8_t* list = this->TransferBuffer();
  PutBE16(list + kPauseBytes, kPauseFrames);
  PutBE32(list + kPacketSizeBytes, 0);
  if (kind == kAudioKind) {
    list[kBlockTypeByte] = 0;
    list[kTrackModeByte] = body == RawTrackBody::FreshPlain ? 0 : kNextSessionAllowed;
    if (sessionFormatFlag == 1)
      list[kSessionFormatByte] = 0;
  } else if (mode >= 1 && mode <= 3) {
    // The test above keeps the index within the table. Mode 3 gets block type 12, and session
    // format 0x20 if sessionFormatFlag is 1, else 0. Other modes skip this block, and the page
    // goes out with these fields zero.
    const TrackPage& track = kDataTracks[mode - 1];
    list[kBlockTypeByte] = track.blockType;
    list[kTrackModeByte] = track.modeByte;
    if (!track.onlyFirstTrack || sessionFormatFlag == 1)
      list[kSessionFormatByte] = track.sessionFormat;
  }
  return this->ConfirmTestWrite(SendFreshPage(false), config.testWrite != 0);
}

template <class Base>
uint16_t RawDaoRecorder<Base>::SendWrite(int32_t lba, uint32_t count, uint32_t blockBytes) {
  uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Lead-in and pregap lie at negative addresses, which go out in two's complement: -150 becomes
  // FFFFFF6A.
  PutBE32(&cdb[2], static_cast<uint32_t>(lba));
  PutBE16(&cdb[7], static_cast<uint16_t>(count));
  const uint32_t bytes = Base::BlockBytes(count, blockBytes);
  // The unit is still writing its buffer and has not taken these blocks; they
  // go to it again, for a bounded time.
  return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, bytes);
}

// The one entry for the caller's blocks in both modes. Nothing is written while the test-write
// setting is unconfirmed, since that could burn a disc meant for simulation.
template <class Base>
uint16_t RawDaoRecorder<Base>::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (this->SimulationUnconfirmed())
    return kStatusFailed;
  if (!discAtOnce_)
    return SendWrite(static_cast<int32_t>(lba), count, blockSize);
  return WriteProgram(static_cast<int32_t>(lba), count, blockSize);
}

// Turns the caller's 2352-byte blocks, which it expects in the transfer buffer, into 2368-byte
// records and writes them in as many commands as the buffer size demands.
template <class Base>
uint16_t RawDaoRecorder<Base>::WriteProgram(int32_t lba, uint32_t count, uint16_t blockSize) {
  const uint32_t bytes = Base::BlockBytes(count, blockSize);
  // The size limit matters because the audio is read out of the transfer buffer itself; a larger
  // count would read past its end.
  if (blockSize != kAudioBytes || bytes == 0 || bytes > kTransferBufferSize) {
    this->SetErrorText(Name() + ": raw writing takes whole 2352-byte blocks");
    this->SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  // Records are 16 bytes longer than the blocks they come from, so building them in place would
  // overwrite audio not yet moved.
  staging_.assign(this->TransferBuffer(), this->TransferBuffer() + bytes);
  const int tracks = layout_.TracksInUse();
  for (uint32_t done = 0; done < count;) {
    // Audio that just fills the buffer no longer fits once the records are added, so one call can
    // take more than one command.
    const uint32_t run = std::min(count - done, kRecordsPerCommand);
    uint8_t* out = this->TransferBuffer();
    for (uint32_t i = 0; i < run; ++i) {
      const int32_t at = lba + static_cast<int32_t>(done + i);
      int t = 0;
      // A track begins at its pregap, not at its start. With track 2 starting at 1000 and a pregap
      // of 150, block 849 still belongs to track 1 and block 850 to track 2.
      while (t + 1 < tracks &&
             Frames(layout_.Track(t + 1).start) - Frames(layout_.Track(t + 1).pregap) <= at)
        ++t;
      const CwTrackEntry& track = layout_.Track(t);
      const long start = Frames(track.start);
      const bool inPregap = Frames(track.pregap) >= 1 && at < start;
      const uint8_t control = track.mode == kModeAudio ? kAudioQControl : kDataQControl;
      // In the pregap the index is 0 and the relative time counts down to the start; from there
      // the index is 1 and it counts up. In the example above, block 850 has relative 150, block
      // 999 has 1 and block 1000 has 0. The absolute time runs on through both.
      current_ = ProgramRecord(control, ToBcd(t + 1), inPregap ? 0 : 1,
                               inPregap ? start - at : at - start, at + kLbaOffset, inPregap);
      uint8_t* record = out + static_cast<size_t>(i) * kRawBlockBytes;
      std::memcpy(record, staging_.data() + static_cast<size_t>(done + i) * kAudioBytes,
                  kAudioBytes);
      std::memcpy(record + kAudioBytes, current_.data(), kPqBytes);
    }
    const uint16_t status = SendWrite(lba + static_cast<int32_t>(done), run, kRawBlockBytes);
    if (status != kStatusOk)
      return status;
    done += run;
    // Moved on after each accepted run, so after a failure it still names the first block not
    // taken, and EndDAO can tell that the program area is incomplete.
    programNext_ = lba + static_cast<int32_t>(done);
  }
  return kStatusOk;
}

// The callback gets the block's number counted from `first`, not its address. A full run must fit
// the transfer buffer, which is not checked here; the runs used in this code are at most 15
// blocks.
template <class Base>
template <class RecordOf>
bool RawDaoRecorder<Base>::WriteSilence(int32_t first, int32_t blocks, int32_t run,
                                        RecordOf recordOf, bool traceTimes) {
  for (int32_t done = 0; done < blocks; done += run) {
    // The last run is shortened when `blocks` is no multiple of `run`, as can happen in the
    // lead-in.
    const int32_t n = std::min(run, blocks - done);
    uint8_t* out = this->TransferBuffer();
    std::memset(out, 0, static_cast<size_t>(n) * kRawBlockBytes);
    for (int32_t i = 0; i < n; ++i) {
      current_ = recordOf(done + i);
      std::memcpy(out + static_cast<size_t>(i) * kRawBlockBytes + kAudioBytes, current_.data(),
                  kPqBytes);
    }
    if (traceTimes) {
      // The record still in current_ is that of the run's last block, so the trace shows one time
      // per command.
      zelk::DrvTrace("msf:%x:%x:%x    amsf:%x:%x:%x", current_[3], current_[4], current_[5],
                     current_[7], current_[8], current_[9]);
    }
    if (SendWrite(first + done, static_cast<uint32_t>(n), kRawBlockBytes) != kStatusOk)
      return false;
  }
  return true;
}

// Collects the entries without running time or CRC; both depend on the lead-in block and are added
// to a copy when that block is written. Expects at least one track.
template <class Base>
void RawDaoRecorder<Base>::BuildToc(long leadOut) {
  toc_.clear();
  const int tracks = layout_.TracksInUse();
  uint8_t lastControl = kAudioQControl;
  for (int t = 0; t < tracks; ++t) {
    const CwTrackEntry& track = layout_.Track(t);
    lastControl = track.mode == kModeAudio ? kAudioQControl : kDataQControl;
    // The table holds absolute times: a track at block 0 is entered as 00:02:00.
    const Msf p = Msf::OfFrames(Frames(track.start) + kLbaOffset);
    toc_.push_back(
        TocRecord(lastControl, ToBcd(t + 1), ToBcd(p.minute), ToBcd(p.second), ToBcd(p.frame)));
  }
  // Three entries close the table: A0 with the first track's number, A1 with the last one's and A2
  // with the start of the lead-out. They carry the control byte of the last track. A lead-out at
  // block 10000 is entered as 10150 frames, 02:15:25.
  toc_.push_back(TocRecord(lastControl, 0xA0, ToBcd(1), 0, 0));
  toc_.push_back(TocRecord(lastControl, 0xA1, ToBcd(tracks), 0, 0));
  const Msf end = Msf::OfFrames(leadOut + kLbaOffset);
  toc_.push_back(
      TocRecord(lastControl, 0xA2, ToBcd(end.minute), ToBcd(end.second), ToBcd(end.frame)));
}

template <class Base>
bool RawDaoRecorder<Base>::FailKeepingText() {
  // Taken before the flush, whose own command may replace the text. The false returned lets
  // callers leave with this call.
  const std::string text = this->GetErrorText();
  this->Flush(0, 0, 0, 0, 0, 0);
  this->SetErrorText(text);
  this->SetStatus(kStatusFailed);
  return false;
}

// The steps run in this order and the first failure ends the walk. The replies are not looked at.
// The page sent midway is a track-at-once one, which PrepareDAO later replaces by the raw page.
template <class Base>
bool RawDaoRecorder<Base>::Diagnose() {
  const auto read = [this](const char* step, std::vector<uint8_t> cdb, uint32_t length) {
    zelk::DrvTrace("%s", step);
    return this->ExecCmd(static_cast<uint8_t>(cdb.size()), cdb.data(), length, kDataIn) ==
           kStatusOk;
  };
  return read("testCD: READ DISC INFORMATION\n", {0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256) &&
         read("testCD: READ DISC INFORMATION\n", {0x51, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0}, 256) &&
         read("testCD: MODE SENSE\n", {0x5A, 0, 0x01, 0, 0, 0, 0, 0, 0xFF, 0}, 255) &&
         read("testCD: READ TOC\n", {0x43, 0, 0, 0, 0, 0, 0xAA, 0, 12, 0}, 12) &&
         read("testCD: READ DISC INFO\n", {0x51, 0, 0, 0, 0, 0, 0, 0, 24, 0}, 24) &&
         read("testCD: MODE SENSE\n", {0x5A, 0, 0x05, 0, 0, 0, 0, 0, kPage05SenseBytes, 0},
              kPage05SenseBytes) &&
         [this] {
           zelk::DrvTrace("testCD: MODE SELECT\n");
           FreshPage(kTrackAtOnce, config_.testWrite != 0);
           PutBE16(this->TransferBuffer() + kPauseBytes, kPauseFrames);
           return SendFreshPage(false) == kStatusOk;
         }() &&
         read("testCD: READ TRACK INFO\n",
              {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, kTrackInformationBytes, 0}, kTrackInformationBytes);
}

// Brings the disc to the point where the caller can write block 0. On failure discAtOnce_ is left
// false, so a later Write_1 does not take the raw path.
template <class Base>
bool RawDaoRecorder<Base>::PrepareDAO(CwLayout& layout, uint8_t) {
  zelk::DrvTraceText("PrepareDAO: Das ist die Klasse " + Name() + "\n");
  discAtOnce_ = true;
  // WriteProgram and EndDAO work from this copy, so changes the caller makes to its layout
  // afterwards have no effect.
  layout_ = layout;
  const int tracks = layout_.TracksInUse();
  if (tracks == 0) {
    discAtOnce_ = false;
    return false;
  }
  if (model_->prepare == RawPrepareBody::Diagnostic) {
    // The units answer the raw write parameters only after this walk; its
    // outcome says nothing about the disc.
    Diagnose();
    Diagnose();
    const uint8_t trackInfo[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, kTrackInformationBytes, 0};
    // Read for the trace; a failure here is passed over, unlike the waits and the load command
    // below.
    if (this->ExecCmd(trackInfo, kTrackInformationBytes, kDataIn) == kStatusOk)
      TraceHex("Beginn TRACK INFO Block", this->Received(), "Ende TRACK INFO Block");
    if (!this->WaitUntilReady(kReadyAfter)) {
      discAtOnce_ = false;
      return false;
    }
    const uint8_t load[6] = {0x1B, 0, 0, 0, 0x01, 0};
    if (this->ExecCmd(load, 0, kNoData) != kStatusOk || !this->WaitUntilReady(kReadyAfter)) {
      discAtOnce_ = false;
      return false;
    }
    if (ReadDiscInformation(kDiscInformationBytes))
      TraceHex("Beginn DISC INFO Block", this->Received(), "Ende DISC INFO Block");
    const uint8_t sense[10] = {0x5A, 0, 0x05, 0, 0, 0, 0, 0, kPage05SenseBytes, 0};
    this->ExecCmd(sense, kPage05SenseBytes, kDataIn);
  }
  // Asked again even after the diagnostic walk, because the MODE SENSE there came in between and
  // the lead-in start must be taken from a fresh reply.
  if (!ReadDiscInformation(kDiscInformationBytes)) {
    discAtOnce_ = false;
    return false;
  }
  const auto info = this->Received();
  if (info.size() < kLeadInStartByte + 3) {
    this->SetErrorText(Name() + ": the disc information names no lead-in start");
    this->SetStatus(kStatusFailed);
    discAtOnce_ = false;
    return false;
  }
  // A start of 97:30:00 gives 438750 frames, so 450000 - 438750 = 11250 lead-in blocks, the first
  // of them at block -150 - 11250 = -11400.
  const long leadInStart =
      (info[kLeadInStartByte] * 60L + info[kLeadInStartByte + 1]) * kFramesPerSecond +
      info[kLeadInStartByte + 2];
  const long leadInBlocks = kLeadInEnd - leadInStart;
  zelk::DrvTrace("leadinlen:%ld", leadInBlocks);
  // Refuses a start at or past 100:00:00 and a lead-in of more than 45000 blocks, ten minutes,
  // before anything is written.
  if (leadInBlocks <= 0 || leadInBlocks > kLeadInEnd / 10) {
    this->SetErrorText(Name() + ": the disc information names no usable lead-in start");
    this->SetStatus(kStatusFailed);
    discAtOnce_ = false;
    return false;
  }
  // Replaces the track-at-once page SetConfig sent. It must be in force before the lead-in, whose
  // blocks are 2368 bytes long.
  FreshPage(kRaw, config_.testWrite != 0);
  this->TransferBuffer()[kBlockTypeByte] = kRawWithPq;
  if (this->ConfirmTestWrite(SendFreshPage(false), config_.testWrite != 0) != kStatusOk) {
    discAtOnce_ = false;
    return false;
  }
  platform::SleepMs(kSettleMs);

  // The lead-out follows the post-gap, so the table points past it.
  const CwTrackEntry& last = layout_.Track(tracks - 1);
  const long end = Frames(last.start) + Frames(last.length);
  zelk::DrvTrace("TOC Beginn\n");
  BuildToc(end + kPostGapBlocks);
  for (const PqRecord& entry : toc_)
    TraceRecord(entry);
  zelk::DrvTrace("TOC Ende\n");
  const int32_t leadIn = kFirstPregapStart - static_cast<int32_t>(leadInBlocks);
  zelk::DrvTrace("adr: %lx, leadinlen:%ld", static_cast<unsigned long>(leadIn), leadInBlocks);

  // Lowered until lead-in and pregap are on the disc, so the failure exits below need not reset
  // it.
  discAtOnce_ = false;
  const size_t entries = toc_.size();
  const bool leadInWritten = WriteSilence(
      leadIn, static_cast<int32_t>(leadInBlocks), kLeadInRun,
      [&](int32_t i) {
        // Goes round the table until the lead-in is full: with two tracks there are five entries,
        // so it repeats after 15 blocks. The copy leaves toc_ unchanged. The time runs from the
        // lead-in's start, and the last block gets 99:59:74.
        PqRecord record = toc_[static_cast<size_t>(i / kBlocksPerTocEntry) % entries];
        SetLeadInTime(record, leadInStart + i);
        return record;
      },
      false);
  if (!leadInWritten)
    return FailKeepingText();
  for (int32_t done = 0; done < kFirstPregapBlocks; done += kPregapRun) {
    zelk::DrvTrace("BlockCount: %d, Zaehler: %d\n, Adresse: %d ", kPregapRun, done,
                   kFirstPregapStart + done);
    const uint8_t control = layout_.Track(0).mode == kModeAudio ? kAudioQControl : kDataQControl;
    const bool written = WriteSilence(
        kFirstPregapStart + done, kPregapRun, kPregapRun,
        [&](int32_t i) {
          // Counted over the whole pregap, not the run: relative time falls from 150 to 1 while
          // absolute time rises from 0 to 149, so block -1 is followed by 00:02:00 at block 0.
          const long at = done + i;
          return ProgramRecord(control, 0x01, 0, kFirstPregapBlocks - at, at, true);
        },
        false);
    if (!written)
      return FailKeepingText();
  }
  discAtOnce_ = true;
  programNext_ = 0;
  return true;
}

// Works from the layout PrepareDAO copied and ignores its argument. Raw mode is left first,
// whatever the outcome.
template <class Base>
bool RawDaoRecorder<Base>::EndDAO(CwLayout&) {
  const int tracks = layout_.TracksInUse();
  discAtOnce_ = false;
  if (tracks == 0)
    return false;
  const CwTrackEntry& last = layout_.Track(tracks - 1);
  const long length = Frames(last.length);
  const auto end = static_cast<int32_t>(Frames(last.start) + length);
  if (programNext_ != end) {
    // A post-gap behind a program area that stopped short would stand where
    // the unit expects audio, and the table of contents would name blocks
    // that were never written.
    this->SetErrorText(Name() + ": the tracks were not written to their end (" +
                       std::to_string(programNext_) + " of " + std::to_string(end) + ")");
    return FailKeepingText();
  }
  const uint8_t control = last.mode == kModeAudio ? kAudioQControl : kDataQControl;
  const bool postGap = WriteSilence(
      end, kPostGapBlocks, kEndRun,
      [&](int32_t i) {
        // The post-gap continues the last track: same number, index 1, and a relative time that
        // runs on from the track's length.
        return ProgramRecord(control, ToBcd(tracks), 1, length + i, end + i + kLbaOffset, true);
      },
      true);
  if (!postGap)
    return false;
  // The same block BuildToc entered under A2; the two must agree. Relative time starts again at
  // zero here.
  const int32_t leadOut = end + kPostGapBlocks;
  const bool leadOutWritten = WriteSilence(
      leadOut, kLeadOutBlocks, kEndRun,
      [&](int32_t i) {
        return ProgramRecord(kAudioQControl, kLeadOutTno, 1, i, leadOut + i + kLbaOffset, false);
      },
      true);
  if (!leadOutWritten)
    return false;
  // The unit may still hold blocks in its buffer, so success is reported only once it has accepted
  // the order to write them out.
  const uint8_t sync[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return this->ExecCmd(sync, 0, kNoData) == kStatusOk;
}

template <class Base>
uint16_t RawDaoRecorder<Base>::CloseSession(bool immediate, bool twelveBytes, uint8_t track) {
  // The twelve-byte packet of these units closes the last session without
  // naming a track.
  if (twelveBytes) {
    const uint8_t cdb[12] = {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return this->ExecCmd(cdb, 0, kNoData);
  }
  // With the immediate bit set the command returns before the session is closed, and the caller
  // has to wait for the unit.
  const uint8_t cdb[10] = {
      0x5B, static_cast<uint8_t>(immediate ? 0x01 : 0x00), 0x02, 0, 0, track, 0, 0, 0, 0};
  return this->ExecCmd(cdb, 0, kNoData);
}

// Closes the session after track-at-once writing. The bodies differ in the waits around the
// command, the packet length and how a test write ends early.
template <class Base>
uint16_t RawDaoRecorder<Base>::Fixation(uint8_t kind, uint8_t mode, int32_t multisession,
                                        int32_t track) {
  const RawFixationBody body = model_->fixation;
  if (body == RawFixationBody::Atapi)
    return Dev_ATAPIRecorder::Fixation(kind, mode, multisession, track);
  const auto n = static_cast<uint8_t>(track);
  // The name is fixed for each body, so units that share a body trace the same class name.
  const auto traceAs = [&](const std::string& name) {
    zelk::DrvTraceText(name + " :: Fixation(c,c," + std::to_string(multisession) + "," +
                       std::to_string(track) + ")");
  };
  CwConfig config;
  if (body != RawFixationBody::Close && body != RawFixationBody::Immediate &&
      GetConfig(0, config) != kStatusOk)
    return this->GetStatus();
  switch (body) {
    case RawFixationBody::Close: {
      traceAs("Dev_NEC_NR7500A");
      if (!this->WaitUntilReady(kReadyBefore))
        return kStatusFailed;
      const uint16_t status = CloseSession(false, false, n);
      if (status != kStatusOk)
        return status;
      return this->WaitUntilReady(kReadyAfter) ? kStatusOk : kStatusFailed;
    }
    case RawFixationBody::Cyber: {
      FreshPage(kTrackAtOnce, config.testWrite != 0);
      // Whether another session may follow is set in the page, so the page has to go out before
      // the session is closed. A test write ends after the page.
      this->TransferBuffer()[kTrackModeByte] = multisession != 0 ? kNextSessionAllowed : 0;
      uint16_t status = SendFreshPage(true);
      if (status != kStatusOk || config.testWrite != 0)
        return status;
      status = CloseSession(false, true, n);
      if (status != kStatusOk)
        return status;
      return this->WaitUntilReady(kReadyAfter) ? kStatusOk : kStatusFailed;
    }
    case RawFixationBody::Waitec: {
      traceAs("Dev_Waitec_Shuttle");
      if (!this->WaitUntilReady(kReadyBefore))
        return kStatusFailed;
      return config.testWrite != 0 ? kStatusOk : CloseSession(false, false, n);
    }
    case RawFixationBody::Timed: {
      traceAs("Dev_IDE_4x4x32");
      if (!this->WaitUntilReady(kReadyBefore))
        return kStatusFailed;
      if (config.testWrite != 0)
        return kStatusOk;
      // Noted before the command, so the time the command itself takes counts toward the 190
      // seconds.
      const uint64_t noted = platform::NowMs();
      const uint16_t status = CloseSession(false, false, n);
      if (status != kStatusOk)
        return status;
      Dev_ATAPIRecorder::SleepOutFrom(noted, kTimedFixationMs);
      return this->WaitUntilReady(kReadyAfter) ? kStatusOk : kStatusFailed;
    }
    case RawFixationBody::Immediate: {
      traceAs("Dev_ATAPIRecorder");
      if (!this->WaitUntilReady(kReadyBefore))
        return kStatusFailed;
      if (config_.testWrite != 0)
        return kStatusOk;
      // The command comes back at once; the wait after it covers the closing itself.
      const uint16_t status = CloseSession(true, false, n);
      if (status != kStatusOk)
        return status;
      return this->WaitUntilReady(kReadyAfter) ? kStatusOk : kStatusFailed;
    }
    // Already handled at the top; named here so that the switch covers each body.
    case RawFixationBody::Atapi:
      break;
  }
  return kStatusFailed;
}

template <class Base>
bool RawDaoRecorder<Base>::EraseDisc() {
  // Calls ScsiDevice directly, past whatever Base does, for units that cannot erase.
  if (!model_->erases)
    return ScsiDevice::EraseDisc();
  return BlankAndWait(*this, 0x00, true);
}

template <class Base>
bool RawDaoRecorder<Base>::EraseLastSession() {
  if (!model_->erases)
    return ScsiDevice::EraseLastSession();
  return BlankAndWait(*this, 0x06, false);
}

// The member bodies are in this source file, so another Base needs a line here and an extern one
// in the header.
template class RawDaoRecorder<Dev_ATAPIRecorder>;
template class RawDaoRecorder<Dev_Delta>;

}  // namespace devlib
