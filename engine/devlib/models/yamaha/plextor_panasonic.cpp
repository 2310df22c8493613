/*
 * Drives three recorders through shared bodies that differ by a table of habits and by one virtual
 * question, the speed the unit reports. SetConfig, WriteTrack and PrepareDAO each read the unit's
 * configuration first, then build page 05 anew in the transfer buffer and send it, because
 * commands and lists share that one buffer. WriteTrack and PrepareDAO take the test-write bit from
 * what the unit answered, so the setting SetConfig made lives in the unit between calls. Write_1
 * sends nothing while a requested simulation is unconfirmed.
 */
#include "engine/devlib/models/yamaha/plextor_panasonic.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/page05_fields.h"
#include "platform/clock.h"

namespace devlib {
namespace {

using namespace page05;
using namespace page05::list10;

// The list travels as a bare pointer without a count, so the closing 0 marks its end.
constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo8[] = {1, 2, 4, 6, 8, 0};

// Page 05 behind an eight-byte header and an eight-byte block descriptor in
// MODE SENSE(10) answers, behind the header alone in MODE SELECT(10) lists.
constexpr uint32_t kPage05SenseLength = 72;
constexpr size_t kSensePage = 16;
constexpr uint32_t kCapabilitiesLength = 38;
// The big-endian speed fills bytes 36 and 37, the last two of the 38 asked for, which is byte 20
// of the page behind the 16 bytes before it.
constexpr size_t kCurrentWriteSpeedField = 36;
// The division drops the remainder, so 706 kB/s gives 4 and 1411 kB/s gives 8.
constexpr uint32_t kKbpsPerFactor = 176;
constexpr uint32_t kVendorPageLength = 20;
constexpr size_t kVendorSpeedByte = 18;
// Holds the longest list exactly: 8 header bytes, 2 bytes of page code and length, and 0x36 (54)
// page bytes make 64. A longer page needs a larger area, or stale buffer bytes would be sent.
constexpr uint32_t kListArea = 64;
constexpr uint8_t kAudioKind = 4;
constexpr uint32_t kCueSheetSettleMs = 10000;
constexpr uint32_t kFirstPregapRun = 10;

constexpr Page05Habits kPlextor8220 = {"Dev_Plextor8220", kTo8, 0x32, true, true, true, true, true};
constexpr Page05Habits kPlextor412 = {"Dev_Plextor412", kTo4, 0x32, true, true, true, true, false};
constexpr Page05Habits kPanasonic7502 = {
    "Dev_Panasonic7502", kTo4, 0x36, false, false, false, false, false};

}  // namespace

// Even factors from 10 to 40 serve as their own code and 255 is taken as 8. Whatever fits no case,
// such as 0, 3 or 9, becomes quad speed, so a unit that reports 0 does not keep the current code
// here.
uint16_t Plextor8220SpeedCode(uint32_t factor) {
  switch (factor) {
    case 1:
      return kSpeedSingle;
    case 2:
      return kSpeedDouble;
    case 6:
      return kSpeedSix;
    case 8:
    case 255:
      return 8;
    default:
      return factor >= 10 && factor <= 40 && factor % 2 == 0 ? static_cast<uint16_t>(factor)
                                                             : kSpeedQuad;
  }
}

// Rounds down to a speed the 412 offers: 3 gives double and 12 gives quad. Only 0 leaves the
// caller's code in place.
uint16_t Plextor412SpeedCode(uint32_t factor, uint16_t current) {
  return factor >= 4   ? kSpeedQuad
         : factor >= 2 ? kSpeedDouble
         : factor == 1 ? kSpeedSingle
                       : current;
}

ScsiPage05Recorder::ScsiPage05Recorder(zelk::AspiManager& manager, const Page05Habits& habits)
    : ScsiCueRecorder(manager, habits.className, habits.speeds, 0x00), habits_(&habits) {}

uint16_t ScsiPage05Recorder::ReadConfig(int, CwConfig& config) {
  // A speed chosen for this write is the one to report; the unit's pages
  // show only what it made of it, and sent back that would replace the
  // user's choice from the next track on.
  const uint16_t unitCode = UnitSpeedCode(config.speed);
  // A chosen speed wins over the unit's. The speed question has to come before the page 05
  // command, because Received() then refers to the latest answer. On a failed page read
  // config.speed is therefore already changed while the other fields are not.
  config.speed = ChosenSpeed() != 0 ? SpeedCode() : unitCode;
  if (habits_->tracesSpeeds)
    zelk::DrvTraceText(Trace("GetConfig cnf.speed: " + std::to_string(config.speed) + "\n"));
  const uint8_t cdb[10] = {0x5A, 0x00, 0x05, 0, 0, 0, 0, 0, kPage05SenseLength, 0};
  const uint16_t status = ExecCmd(cdb, kPage05SenseLength, kDataIn);
  zelk::DrvTraceText(Trace("MODE SENSE retval: " + std::to_string(status) + "\n"));
  if (status != kStatusOk)
    return status;
  // The zeroed copy lets a short answer be read at fixed offsets; fields the unit did not send
  // come out as 0.
  uint8_t data[kPage05SenseLength] = {};
  const auto received = Received();
  std::memcpy(data, received.data(), std::min<size_t>(received.size(), sizeof data));
  config.testWrite = (data[kSensePage + 2] & kTestWriteBit) != 0 ? 1 : 0;
  // The descriptor starts at byte 8 and its block length is bytes 13 to 15; the upper of the three
  // bytes is dropped by the 16-bit field.
  config.blockSize = static_cast<uint16_t>(GetBE24(&data[13]));
  ReadMediumFlags(data[2], data[3], config);
  // The page counts the pause in frames, 75 to the second, so 150 frames read as 2 seconds and a
  // remainder is lost.
  config.pauseSeconds = static_cast<uint16_t>(GetBE16(&data[kSensePage + 14]) / kFramesPerSecond);
  return kStatusOk;
}

// Page 2A twice: the first answer after a speed change can still show the
// old speed.
std::optional<uint32_t> ScsiPage05Recorder::CurrentWriteFactor() {
  const uint8_t cdb[10] = {0x5A, 0x00, 0x2A, 0, 0, 0, 0, 0, kCapabilitiesLength, 0};
  // The status of this first question is ignored; the second one alone decides.
  ExecCmd(cdb, kCapabilitiesLength, kDataIn);
  const uint16_t status = ExecCmd(cdb, kCapabilitiesLength, kDataIn);
  zelk::DrvTraceText(Trace("MODE SENSE retval: " + std::to_string(status) + "\n"));
  if (status != kStatusOk)
    return std::nullopt;
  const auto kbps = GetBE16At(Received(), kCurrentWriteSpeedField);
  // An answer too short for the field counts as factor 0, not as a failed read, so each model's
  // own rule for 0 applies to it.
  const uint32_t factor = kbps ? *kbps / kKbpsPerFactor : 0;
  zelk::DrvTraceText(Trace("GetConfig speed: " + std::to_string(factor) + "\n"));
  return factor;
}

TestWriteAnswer ScsiPage05Recorder::AskTestWrite() {
  const uint8_t cdb[10] = {0x5A, 0x00, 0x05, 0, 0, 0, 0, 0, kPage05SenseLength, 0};
  // A failed or short answer counts as not held, so a simulation is confirmed only by a bit that
  // was really read.
  if (ExecCmd(cdb, kPage05SenseLength, kDataIn) != kStatusOk)
    return TestWriteAnswer::kNotHeld;
  const auto answer = Received();
  if (answer.size() <= kSensePage + 2)
    return TestWriteAnswer::kNotHeld;
  return (answer[kSensePage + 2] & kTestWriteBit) != 0 ? TestWriteAnswer::kHeld
                                                       : TestWriteAnswer::kNotHeld;
}

// Returns the list length to pass to ModeSelect10: 60 bytes for page length 0x32, 64 for 0x36.
// Fields the caller does not set afterwards go out as 0. No command may run between this call and
// the mode select, since it could overwrite the list.
uint32_t ScsiPage05Recorder::FreshPage(uint8_t writeType, bool testWrite) {
  uint8_t* list = TransferBuffer();
  std::memset(list, 0, kListArea);
  list[kHeader] = 0x05;
  list[kHeader + 1] = habits_->pageLength;
  list[kWriteTypeByte] = static_cast<uint8_t>(writeType | (testWrite ? kTestWriteBit : 0));
  return kHeader + 2u + habits_->pageLength;
}

uint16_t ScsiPage05Recorder::SetConfig(const CwConfig& config, int) {
  zelk::DrvTraceText(Trace("SetConfig 1\n"));
  CwConfig scratch;
  // Only the status of this read counts; the values are thrown away. It must precede FreshPage
  // because its answer lands in the same buffer.
  const uint16_t status = GetConfig(0, scratch);
  if (status != kStatusOk)
    return status;
  const uint32_t length = FreshPage(kTrackAtOnce, config.testWrite != 0);
  PutBE16(TransferBuffer() + kPauseBytes, config.pauseSeconds * kFramesPerSecond);
  zelk::DrvTraceText(Trace("SetConfig 2\n"));
  // Any failure here, whether of the mode select or of the test-write confirmation, is reported as
  // kStatusFailed, and the speed is then left alone.
  if (ConfirmTestWrite(ModeSelect10(length), config.testWrite != 0) != kStatusOk)
    return kStatusFailed;
  zelk::DrvTraceText(Trace("SetConfig 3\n"));
  // The speed goes last, so when it fails the unit already holds the new page.
  const uint16_t set = SetSpeedOfCode(config.speed);
  if (habits_->tracesSpeeds) {
    zelk::DrvTraceText(Trace("SetConfig cnf.speed: " + std::to_string(config.speed) + "\n"));
    zelk::DrvTraceText(Trace("SetConfig m_Speed: " + std::to_string(SpeedFactor()) + "\n"));
  }
  return set;
}

uint16_t ScsiPage05Recorder::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  // Without this stop, a write meant as a simulation could burn the disc.
  if (SimulationUnconfirmed())
    return kStatusFailed;
  uint8_t cdb[10] = {0x2A, 0x00, 0, 0, 0, 0, 0x00, 0, 0, 0x00};
  PutBE32(&cdb[2], lba);
  // The count field has 16 bits, so one call can carry at most 65535 blocks.
  PutBE16(&cdb[7], count);
  zelk::DrvTraceText(Trace("Write_1( " + std::to_string(static_cast<int32_t>(lba)) + ", " +
                           std::to_string(count) + ", " + std::to_string(blockSize) + " )"));
  return SendWrite(cdb, BlockBytes(count, blockSize));
}

uint16_t ScsiPage05Recorder::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                        uint32_t, int32_t, uint8_t) {
  uint16_t status = ReadDiscAndTrackInformation(true);
  if (status != kStatusOk)
    return status;
  zelk::DrvTraceText(Trace("WriteTrack: GetConfig\n"));
  CwConfig scratch;
  // This read serves the test-write bit: the page is rebuilt from zeros, and without the bit
  // carried over a simulated track would turn into a real one.
  status = GetConfig(0, scratch);
  if (status != kStatusOk)
    return status;
  const uint32_t length = FreshPage(kTrackAtOnce, scratch.testWrite != 0);
  uint8_t* list = TransferBuffer();
  // The track's page uses the fixed pause length, not the pauseSeconds that SetConfig sent.
  PutBE16(list + kPauseBytes, kPauseFrames);
  if (kind == kAudioKind) {
    if (!habits_->audioFormatOnTrackOneOnly || track == 1)
      list[kSessionFormatByte] = 0;
  } else if (mode >= 1 && mode <= 3) {
    // Indexed by mode - 1, so mode 2 takes 10. A data mode outside 1 to 3 skips this branch and
    // leaves these fields 0.
    static constexpr uint8_t kBlockTypes[] = {8, 10, 12};
    list[kBlockTypeByte] = kBlockTypes[mode - 1];
    list[kTrackModeByte] = 0xC4;
    // Mode 2 sets 0x20 on every track, mode 3 on track 1 only, and mode 1 leaves 0.
    list[kSessionFormatByte] = mode == 2 || (mode == 3 && track == 1) ? 0x20 : 0;
  }
  zelk::DrvTraceText(Trace("WriteTrack: Mode Select\n"));
  return ConfirmTestWrite(ModeSelect10(length), scratch.testWrite != 0);
}

uint16_t ScsiPage05Recorder::Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  return habits_->flushTwice ? SynchronizeCacheTwice(*this) : SynchronizeCacheOnce(*this);
}

bool ScsiPage05Recorder::PrepareDAO(CwLayout& layout, uint8_t) {
  // An empty layout is refused before the unit gets any command.
  if (layout.TracksInUse() == 0)
    return false;
  if (ReadDiscAndTrackInformation(false) != kStatusOk)
    return false;
  CwConfig scratch;
  if (GetConfig(0, scratch) != kStatusOk)
    return false;
  // The order is fixed: the write type must be session-at-once before the unit accepts a cue
  // sheet, and the sheet must be in place before the first block.
  const uint32_t length = FreshPage(kSessionAtOnce, scratch.testWrite != 0);
  TransferBuffer()[kSessionFormatByte] = SessionFormatOf(layout.discType);
  if (ConfirmTestWrite(ModeSelect10(length), scratch.testWrite != 0) != kStatusOk)
    return false;
  // Blocks the calling thread for the full ten seconds.
  if (habits_->settleBeforeCueSheet)
    platform::SleepMs(kCueSheetSettleMs);
  if (!SendCueSheet(layout, CueStyle::HostPregap))
    return false;
  // The sheet leaves the first pregap to the host, so it is written here, ten blocks a call, and
  // the caller's data follows straight on.
  return WriteSilence(kFirstPregapStart, kFirstPregapBlocks, kFirstPregapRun);
}

bool ScsiPage05Recorder::EndDAO(CwLayout&) {
  // No close command is sent, since in session-at-once the cue sheet already describes the
  // lead-out.
  return Flush(0, 0, 0, 0, 0, 0) == kStatusOk;
}

Dev_Plextor8220::Dev_Plextor8220(zelk::AspiManager& manager)
    : ScsiPage05Recorder(manager, kPlextor8220) {}

uint16_t Dev_Plextor8220::UnitSpeedCode(uint16_t current) {
  const auto factor = CurrentWriteFactor();
  // Only an unreadable page keeps the current code; a factor of 0 that was read becomes quad
  // speed.
  return factor ? Plextor8220SpeedCode(*factor) : current;
}

bool Dev_Plextor8220::EraseDisc() {
  return BlankAndWait(*this, 0x00, true);
}

bool Dev_Plextor8220::EraseLastSession() {
  return BlankAndWait(*this, 0x06, false);
}

Dev_Plextor412::Dev_Plextor412(zelk::AspiManager& manager)
    : ScsiPage05Recorder(manager, kPlextor412) {}

uint16_t Dev_Plextor412::UnitSpeedCode(uint16_t current) {
  const auto factor = CurrentWriteFactor();
  // Here both an unreadable page and a factor of 0 keep the current code.
  return factor ? Plextor412SpeedCode(*factor, current) : current;
}

Dev_Panasonic7502::Dev_Panasonic7502(zelk::AspiManager& manager)
    : ScsiPage05Recorder(manager, kPanasonic7502) {}

// The vendor page 20h holds the write speed factor; 0 or less names none.
uint16_t Dev_Panasonic7502::UnitSpeedCode(uint16_t current) {
  const uint8_t cdb[10] = {0x5A, 0x00, 0x20, 0, 0, 0, 0, 0, kVendorPageLength, 0};
  // The size test guards the index below, as a unit may answer with fewer bytes than asked.
  if (ExecCmd(cdb, kVendorPageLength, kDataIn) != kStatusOk ||
      Received().size() <= kVendorSpeedByte)
    return current;
  // Read as signed, so 0xFF is -1 and keeps the current code instead of passing for a very high
  // speed.
  const auto factor = static_cast<int8_t>(Received()[kVendorSpeedByte]);
  return factor >= 4   ? kSpeedQuad
         : factor >= 2 ? kSpeedDouble
         : factor == 1 ? kSpeedSingle
                       : current;
}

}  // namespace devlib
