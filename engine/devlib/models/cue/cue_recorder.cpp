#include "engine/devlib/models/cue/cue_recorder.h"

#include <algorithm>
#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/cue/cue_sheet.h"
#include "engine/devlib/models/page05_fields.h"
#include "engine/devlib/models/reported_write_speeds.h"
#include "engine/devlib/models/shared_bodies.h"
#include "platform/clock.h"

namespace devlib {
namespace {

using namespace cue;
using namespace page05;
using namespace page05::list10;

// Lengths of the MODE SELECT(10) lists of page 05, and of the area cleared
// before one is built.
constexpr size_t kFreshList = 60;
constexpr size_t kUnitList = 64;
constexpr size_t kListArea = 256;
constexpr uint8_t kFreshPageLength = 0x32;
constexpr uint8_t kAudioKind = 4;

constexpr uint32_t kBlock = 2352;
constexpr uint32_t kSettleMs = 5000;
constexpr uint32_t kReadyStepBefore = 5;
constexpr uint32_t kReadyStepAfter = 20;
constexpr uint32_t kTrackInformationLength = 28;
constexpr uint32_t kDiscInformationLength = 34;
// READ DISC INFORMATION byte 2: the disc's status in bits 0-1, the state of
// its last session in bits 2-3.
constexpr uint8_t kDiscStatusBlank = 0;
constexpr uint8_t kLastSessionIncomplete = 1;

// The speed table of each configuration body.
SpeedTable TableOf(SetConfigBody body) {
  return body == SetConfigBody::S2   ? SpeedTable::Without14And16
         : body == SetConfigBody::S4 ? SpeedTable::WithSingle
                                     : SpeedTable::Standard;
}

}  // namespace

CueRecorder::CueRecorder(zelk::AspiManager& manager, const CueModel& model)
    : Dev_ATAPIRecorder(manager), model_(&model) {
  if (model.setConfig == SetConfigBody::S3)
    zelk::DrvTrace("New %.*s\n", static_cast<int>(model.className.size()), model.className.data());
}

std::string CueRecorder::Trace(const char* operation) const {
  return std::string(model_->className) + " :: " + operation;
}

bool CueRecorder::CanLoadTray() {
  if (model_->tray == TrayAnswer::Always)
    return ReturnTrue();
  return GetInquiryData()[22] == 't';
}

bool CueRecorder::BuildPage(bool fromUnit, uint8_t writeType, bool testWrite) {
  uint8_t* list = TransferBuffer();
  if (fromUnit) {
    const uint8_t* page = ModeSensePage(kWriteParametersPage);
    if (page == nullptr)
      return false;
    // The unit's page is 56 bytes long; what lies past a shorter one goes
    // out as zeros, never as bytes of another page.
    uint8_t copy[kUnitList - kHeader] = {};
    std::memcpy(copy, page, std::min<size_t>(page[1] + 2u, sizeof copy));
    std::memset(list, 0, kHeader);
    std::memcpy(list + kHeader, copy, sizeof copy);
  } else {
    std::memset(list, 0, kListArea);
    list[kHeader] = kWriteParametersPage;
    list[kPageLengthByte] = kFreshPageLength;
  }
  list[kWriteTypeByte] = static_cast<uint8_t>(writeType | (testWrite ? kTestWriteBit : 0));
  return true;
}

uint16_t CueRecorder::SendPage(bool fromUnit, bool savePages) {
  const size_t length = fromUnit ? kUnitList : kFreshList;
  const uint8_t cdb[12] = {0x55,
                           static_cast<uint8_t>(savePages ? 0x12 : 0x10),
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           static_cast<uint8_t>(length),
                           0,
                           0,
                           0};
  return ExecCmd(cdb, static_cast<uint32_t>(length), kDataOut);
}

uint16_t CueRecorder::SetConfig(const CwConfig& config, int) {
  blockSize_ = config.blockSize;
  const uint16_t factor = SpeedFactor(TableOf(model_->setConfig), config.speed, ChosenSpeed());
  if (SavesPages())
    daoSpeedFactor_ = factor;
  if (!SetSpeed(factor))
    return kStatusFailed;
  if (!BuildPage(PageFromUnit(), kTrackAtOnce, config.testWrite != 0))
    return kStatusFailed;
  if (!PageFromUnit()) {
    PutBE16(TransferBuffer() + kPauseBytes, kPauseFrames);
    zelk::DrvTraceText(Trace("SetConfig sizeof( atapi_set_mode): 60\n"));
  }
  return ConfirmTestWrite(SendPage(PageFromUnit(), SavesPages()), config.testWrite != 0);
}

uint16_t CueRecorder::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                 uint32_t, int32_t, uint8_t) {
  CwConfig scratch;
  if (GetConfig(0, scratch) != kStatusOk)
    return GetStatus();
  if (!BuildPage(PageFromUnit(), kTrackAtOnce, scratch.testWrite != 0))
    return kStatusFailed;
  uint8_t* list = TransferBuffer();
  PutBE16(list + kPauseBytes, kPauseFrames);
  PutBE32(list + kPacketSizeBytes, 0);
  if (kind == kAudioKind) {
    list[kBlockTypeByte] = 0;
    list[kTrackModeByte] = 0x00;
    list[kSessionFormatByte] = 0;
  } else if (mode >= 1 && mode <= 3) {
    static constexpr uint8_t kBlockTypes[] = {8, 10, 12};
    list[kBlockTypeByte] = kBlockTypes[mode - 1];
    list[kTrackModeByte] = 0xC4;
    list[kSessionFormatByte] = mode == 2 || (mode == 3 && track == 1) ? 0x20 : 0;
  }
  return ConfirmTestWrite(SendPage(PageFromUnit(), model_->track == TrackBody::W2),
                          scratch.testWrite != 0);
}

uint16_t CueRecorder::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  uint8_t cdb[12] = {0xAA, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  PutBE32(&cdb[2], lba);
  PutBE32(&cdb[6], count);
  const WriteBody body = model_->write;
  const auto trace = [&] {
    zelk::DrvTrace("%.*s :: Write_1(%li,%d)", static_cast<int>(model_->className.size()),
                   model_->className.data(), static_cast<long>(static_cast<int32_t>(lba)),
                   static_cast<int>(count));
  };
  if (body != WriteBody::B2)
    trace();
  // While the unit is still writing its buffer it has not taken these
  // blocks; they go to it again, for a bounded time. (The body that sent a
  // run only once lost it and left the disc open with a partial track.)
  return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, BlockBytes(count, blockSize),
                                    body == WriteBody::B5 ? std::function<void()>(trace) : nullptr);
}

uint16_t CueRecorder::CloseSession(bool twelveBytes, uint8_t track) {
  if (twelveBytes) {
    const uint8_t cdb[12] = {0x5B, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return ExecCmd(cdb, 0, kNoData);
  }
  const uint8_t cdb[10] = {0x5B, 0x00, 0x02, 0, 0, track, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t CueRecorder::Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) {
  const FixationBody body = model_->fixation;
  if (body == FixationBody::Generic)
    return Dev_ATAPIRecorder::Fixation(kind, mode, multisession, track);
  if (body == FixationBody::F1) {
    zelk::DrvTrace("%.*s :: Fixation(c,c,%d,%d)", static_cast<int>(model_->className.size()),
                   model_->className.data(), static_cast<int>(static_cast<int8_t>(multisession)),
                   static_cast<int>(track));
    if (!WaitUntilReady(kReadyStepBefore))
      return kStatusFailed;
    const uint16_t status = CloseSession(false, static_cast<uint8_t>(track));
    if (status != kStatusOk)
      return status;
    return WaitUntilReady(kReadyStepAfter) ? kStatusOk : kStatusFailed;
  }
  CwConfig scratch;
  if (GetConfig(0, scratch) != kStatusOk)
    return GetStatus();
  const bool fromUnit = body == FixationBody::F5;
  if (!BuildPage(fromUnit, kTrackAtOnce, scratch.testWrite != 0))
    return kStatusFailed;
  uint8_t& trackMode = TransferBuffer()[kTrackModeByte];
  if (fromUnit)
    trackMode = multisession != 0 ? (trackMode | kNextSessionAllowed) : (trackMode & 0x0F);
  else
    trackMode = multisession != 0 ? kNextSessionAllowed : 0;
  uint16_t status = SendPage(fromUnit, false);
  if (status != kStatusOk)
    return status;
  // These units simulate no fixation: a test write leaves the disc as it was.
  if (scratch.testWrite != 0)
    return kStatusOk;
  status = CloseSession(true, 0);
  if (status != kStatusOk || body == FixationBody::F4)
    return status;
  return WaitUntilReady(kReadyStepAfter) ? kStatusOk : kStatusFailed;
}

bool CueRecorder::WriteFirstPregap(uint32_t run) {
  for (uint32_t done = 0; done < kFirstPregapBlocks; done += run) {
    // Silence, whatever the last command left in the buffer.
    std::memset(TransferBuffer(), 0, run * kBlock);
    const auto lba = static_cast<uint32_t>(kFirstPregapStart + static_cast<int32_t>(done));
    if (Write_1(lba, run, 0, kBlock) != kStatusOk)
      return false;
  }
  return true;
}

bool CueRecorder::PrepareDAO(CwLayout& layout, uint8_t) {
  const PrepareBody body = model_->prepare;
  if (body == PrepareBody::P1 || body == PrepareBody::P3 || body == PrepareBody::P4)
    zelk::DrvTraceText(Trace("PrepareDAO\n"));
  if (layout.trackCount == 0)
    return false;
  CwConfig scratch;
  if (GetConfig(0, scratch) != kStatusOk)
    return false;
  const bool fromUnit = body == PrepareBody::P5;
  if (!BuildPage(fromUnit, kSessionAtOnce, scratch.testWrite != 0))
    return false;
  uint8_t* list = TransferBuffer();
  PutBE32(list + kPacketSizeBytes, 0);
  PutBE16(list + kPauseBytes, fromUnit ? kPauseFrames : 0);
  list[kSessionFormatByte] = SessionFormatOf(layout.discType);
  if (ConfirmTestWrite(SendPage(fromUnit, body == PrepareBody::P3), scratch.testWrite != 0) !=
      kStatusOk)
    return false;
  if (body == PrepareBody::P3 && !SetSpeed(daoSpeedFactor_))
    return false;
  if (!fromUnit) {
    uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0, 0};
    PutBE16(&cdb[7], kTrackInformationLength);
    if (ExecCmd(cdb, kTrackInformationLength, kDataIn) != kStatusOk)
      return false;
  }
  const bool hostPregap =
      body == PrepareBody::P1 || body == PrepareBody::P2 || body == PrepareBody::P3;
  uint8_t* sheet = TransferBuffer();
  const size_t entries =
      BuildCueSheet(layout, hostPregap ? CueStyle::HostPregap : CueStyle::UnitPregap, sheet);
  if (body == PrepareBody::P5)
    zelk::DrvTrace("Dev_Yamaha401 :: PrepareDAO jasdjhasdjhgasd");
  else if (body == PrepareBody::P2)
    zelk::DrvTraceText(Trace("PrepareDAO\n"));
  TraceCueSheet(sheet, entries);
  const auto length = static_cast<uint32_t>(entries * kCueEntryBytes);
  uint8_t cdb[10] = {0x5D, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE24(&cdb[6], length);
  if (ExecCmd(cdb, length, kDataOut) != kStatusOk)
    return false;
  switch (body) {
    case PrepareBody::P1:
    case PrepareBody::P3:
      platform::SleepMs(kSettleMs);
      zelk::DrvTrace("PrepareDAO: END\n");
      return WriteFirstPregap(10);
    case PrepareBody::P2: {
      platform::SleepMs(kSettleMs);
      const bool written = WriteFirstPregap(25);
      zelk::DrvTrace("PrepareDAO: END\n");
      return written;
    }
    case PrepareBody::P4:
      platform::SleepMs(kSettleMs);
      zelk::DrvTrace("PrepareDAO: END\n");
      return true;
    case PrepareBody::P5: {
      // The unit makes the pregap itself once it is asked for these blocks
      // with no data.
      const uint8_t write[12] = {0xAA, 0x00, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 0, 0x96, 0, 0};
      return ExecCmd(write, 0, kNoData) == kStatusOk;
    }
  }
  return false;
}

bool CueRecorder::EndDAO(CwLayout&) {
  const uint8_t sync[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  switch (model_->end) {
    case EndBody::E1:
    case EndBody::E4:
      zelk::DrvTrace("ENDDAO");
      return ExecCmd(sync, 0, kNoData) == kStatusOk;
    case EndBody::E2:
      return SynchronizeCacheTwice(*this) == kStatusOk;
    case EndBody::E3: {
      zelk::DrvTrace("ENDDAO");
      CwConfig scratch;
      if (GetConfig(0, scratch) != kStatusOk)
        return false;
      // The unit closes the session by itself after the last block; it is
      // given the time that takes at the speed it writes.
      const uint32_t waitMs = scratch.speed == kSpeedSingle ? 130000
                              : scratch.speed == kSpeedQuad ? 40000
                                                            : 70000;
      const uint8_t tur[6] = {0x00, 0, 0, 0, 0, 0};
      for (uint32_t slept = 0; slept <= waitMs; slept += 1000) {
        ExecCmd(tur, 0, kNoData);
        platform::SleepMs(1000);
      }
      // A unit still not ready after that has not finished the disc yet.
      if (TestUnitReady() != kStatusOk && !WaitUntilReady(kReadyStepBefore))
        return false;
      // A test write leaves nothing to close.
      return scratch.testWrite != 0 || CloseSessionLeftOpen();
    }
  }
  return false;
}

// Some of these units leave the session open after all: the unit is told
// that the data is complete, as the other classes of the family end the
// write, and if that does not close it, it is closed as after
// track-at-once. False while the session is still open after both.
bool CueRecorder::CloseSessionLeftOpen() {
  if (!SessionLeftOpen())
    return true;
  zelk::DrvTraceText(Trace("EndDAO: session left open\n"));
  const uint8_t sync[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (ExecCmd(sync, 0, kNoData) == kStatusOk && WaitUntilReady(kReadyStepAfter) &&
      !SessionLeftOpen())
    return true;
  return CloseSession(true, 0) == kStatusOk && WaitUntilReady(kReadyStepAfter) &&
         !SessionLeftOpen();
}

// Nothing on the disc after a session was written, or its last session
// incomplete. A unit that does not answer is not taken to have left it open:
// what the disc holds is read back after the write in any case.
bool CueRecorder::SessionLeftOpen() {
  uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], kDiscInformationLength);
  if (ExecCmd(cdb, kDiscInformationLength, kDataIn) != kStatusOk)
    return false;
  const auto answer = Received();
  if (answer.size() < 3)
    return false;
  return (answer[2] & 0x03) == kDiscStatusBlank ||
         ((answer[2] >> 2) & 0x03) == kLastSessionIncomplete;
}

bool CueRecorder::EraseDisc() {
  if (model_->erase == EraseBodies::None)
    return ScsiDevice::EraseDisc();
  return BlankAndWait(*this, 0x00, true);
}

bool CueRecorder::EraseLastSession() {
  if (model_->erase != EraseBodies::Both)
    return model_->erase == EraseBodies::None ? ScsiDevice::EraseLastSession() : ReturnFalse();
  return BlankAndWait(*this, 0x06, false);
}

}  // namespace devlib
