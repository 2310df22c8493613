#include "engine/devlib/models/dev_atapi_recorder.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/page05_fields.h"
#include "platform/clock.h"

namespace devlib {
namespace {

constexpr uint32_t kMsPerMinute = 60 * 1000;
constexpr uint32_t kReadySecondsBeforeClose = 5;
constexpr uint32_t kReadySecondsAfterClose = 20;
// Units of this kind answer TEST UNIT READY long before the lead-in and
// lead-out of a closed session are on the disc; no fixation takes less.
constexpr uint64_t kShortestFixationMs = 120 * 1000;
// How often a close answered with "becoming ready" is sent again.
constexpr int kCloseResends = 3;
constexpr uint8_t kNotReadyCause = 0x04;
constexpr uint8_t kBecomingReady = 0x01;

// Fields of page 2A.
constexpr size_t kMaxWriteSpeedField = 18;
constexpr size_t kCurrentWriteSpeedField = 20;

constexpr uint32_t kTrackInformationLength = 28;
constexpr uint8_t kIllegalModeForTrack = 0x64;

// Write parameters page 05 behind an eight-byte mode header.
constexpr size_t kHeaderLength = 8;
constexpr size_t kLargestPage = 255 + 2;
// Far enough to hold the audio pause length, the last field written here.
constexpr size_t kShortestPage05 = 16;
using page05::kPauseFrames;
using page05::kTestWriteBit;
using page05::kTrackAtOnce;

// Data block type, track mode byte and session format of page 05 by track.
// Where onlyFirstTrack is set the session format is only written for the
// track whose flag argument is 1, and otherwise kept as the unit had it.
struct TrackParameters {
  uint8_t blockType;
  uint8_t modeByte;  // multi-session bits, then the track mode
  uint8_t sessionFormat;
  bool onlyFirstTrack;
};
constexpr TrackParameters kAudioTrack = {0, 0xC0, 0x00, true};
constexpr TrackParameters kDataTracks[] = {
    {8, 0xC4, 0x00, false},   // mode 1
    {10, 0xC4, 0x20, false},  // mode 2
    {12, 0xC4, 0x20, true},   // mode 3
};
constexpr uint8_t kAudioKind = 4;

// The speed code of a speed read from page 2A as a multiple of 176 kB/s; a
// speed below 1x reads as `slowest`.
uint16_t SpeedCode(uint32_t quotient, uint16_t slowest) {
  if (quotient == 0) {
    return slowest;
  }
  return SpeedCodeOfFactor(static_cast<uint16_t>(quotient));
}

// Units that check MODE SELECT take a page only at the length their own MODE
// SENSE reports for it, so page 05 goes back at the unit's length.
size_t Page05Bytes(const uint8_t* unitPage) {
  return std::max<size_t>(unitPage[1] + 2u, kShortestPage05);
}

}  // namespace

// The speeds the unit reports, so that every speed offered is one it writes
// at; a unit that names no write speed gets the list every unit of this
// kind was offered.
const int32_t* Dev_ATAPIRecorder::GetWriteSpeeds() {
  const uint8_t* page = ModeSensePage(kCapabilitiesPage);
  if (page == nullptr) {
    return OfferSpeeds({});
  }
  const std::vector<int32_t> reported = ReportedWriteSpeeds({page, page[1] + 2u});
  if (reported.empty()) {
    return SpeedListUpTo(PageField16(page, kMaxWriteSpeedField) / kKbpsPerFactor);
  }
  return OfferSpeeds(reported);
}

int32_t Dev_ATAPIRecorder::GetMaxReadSpeed() {
  const auto quotient = CapabilitySpeed(kMaxWriteSpeedField);
  return quotient ? SpeedCode(*quotient, kSpeedQuad) : 0;
}

bool Dev_ATAPIRecorder::SetSpeed(uint16_t factor) {
  return ChooseSpeed(factor) && SetCdSpeed(factor);
}

uint16_t Dev_ATAPIRecorder::ReadConfig(int, CwConfig& config) {
  config.speed = kSpeedSingle;
  const uint8_t* capabilities = ModeSensePage(kCapabilitiesPage);
  if (capabilities == nullptr) {
    return kStatusFailed;
  }
  config.blockSize = blockSize_;
  MediumFieldsFromType(Received()[2] & 0x0F, config);  // medium type of the mode header
  config.pauseSeconds = 2;
  config.speed =
      SpeedCode(PageField16(capabilities, kCurrentWriteSpeedField) / kKbpsPerFactor, kSpeedSingle);
  const uint8_t* parameters = ModeSensePage(kWriteParametersPage);
  if (parameters == nullptr) {
    return kStatusFailed;
  }
  config.testWrite = (parameters[2] & kTestWriteBit) != 0 ? 1 : 0;
  return kStatusOk;
}

uint16_t Dev_ATAPIRecorder::SetConfig(const CwConfig& config, int) {
  blockSize_ = config.blockSize;
  // An unknown speed code leaves the unit at the speed chosen last, or at its
  // own when none was.
  const uint16_t factor =
      config.speed == kSpeedUnknown ? ChosenSpeed() : FactorOfSpeedCode(config.speed);
  if (factor != 0 && !SetSpeed(factor)) {
    return kStatusFailed;
  }
  const uint8_t* current = ModeSensePage(kWriteParametersPage);
  if (current == nullptr) {
    return kStatusFailed;
  }
  const size_t pageBytes = Page05Bytes(current);
  uint8_t page[kLargestPage] = {};
  page[0] = kWriteParametersPage;
  page[1] = static_cast<uint8_t>(pageBytes - 2);
  page[2] = config.testWrite != 0 ? (kTestWriteBit | kTrackAtOnce) : kTrackAtOnce;
  PutBE16(&page[14], kPauseFrames);
  return ConfirmTestWrite(SelectWriteParameters(page, pageBytes), config.testWrite != 0);
}

TestWriteAnswer Dev_ATAPIRecorder::AskTestWrite() {
  const uint8_t* page = ModeSensePage(kWriteParametersPage);
  if (page == nullptr)
    return TestWriteAnswer::kNotHeld;
  return (page[2] & kTestWriteBit) != 0 ? TestWriteAnswer::kHeld : TestWriteAnswer::kNotHeld;
}

uint16_t Dev_ATAPIRecorder::SelectWriteParameters(const uint8_t* page, size_t pageBytes) {
  const uint32_t listLength = static_cast<uint32_t>(kHeaderLength + pageBytes);
  uint8_t* list = TransferBuffer();
  std::memset(list, 0, kHeaderLength);
  std::memcpy(list + kHeaderLength, page, pageBytes);
  uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], listLength);  // parameter list length
  return ExecCmd(cdb, listLength, kDataOut);
}

int32_t Dev_ATAPIRecorder::FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) {
  // Track FFh by number: the invisible track, where the next one goes.
  uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0, 0};
  PutBE16(&cdb[7], kTrackInformationLength);
  if (ExecCmd(cdb, kTrackInformationLength, kDataIn) != kStatusOk) {
    return SenseAsc() == kIllegalModeForTrack ? 0 : -1;
  }
  const auto answer = Received();
  const auto stated = GetBE16At(answer, 0);
  const size_t valid = stated ? std::min<size_t>(*stated + 2u, answer.size()) : 0;
  const auto next = GetBE32At(answer.first(valid), 12);
  const auto free = GetBE32At(answer.first(valid), 16);
  if (!next || !free || *free == 0) {
    return -1;
  }
  return static_cast<int32_t>(*next);
}

uint16_t Dev_ATAPIRecorder::WriteTrack(uint8_t kind, uint8_t mode, uint8_t sessionFormatFlag,
                                       uint8_t, uint8_t, uint32_t, int32_t, uint8_t) {
  CwConfig config;
  const uint16_t status = GetConfig(0, config);
  if (status != kStatusOk) {
    return status;
  }
  const uint8_t* current = ModeSensePage(kWriteParametersPage);
  if (current == nullptr) {
    return kStatusFailed;
  }
  const size_t pageBytes = Page05Bytes(current);
  uint8_t page[kLargestPage] = {};
  std::memcpy(page, current, current[1] + 2u);
  // The page-saveable bit of MODE SENSE is reserved in MODE SELECT.
  page[0] &= 0x3F;
  page[1] = static_cast<uint8_t>(pageBytes - 2);
  page[2] = config.testWrite != 0 ? (kTestWriteBit | kTrackAtOnce) : kTrackAtOnce;
  PutBE32(&page[10], 0);  // packet size
  PutBE16(&page[14], kPauseFrames);
  const TrackParameters* track = nullptr;
  if (kind == kAudioKind) {
    track = &kAudioTrack;
  } else if (mode >= 1 && mode <= 3) {
    track = &kDataTracks[mode - 1];
  }
  if (track != nullptr) {
    page[4] = track->blockType;
    page[3] = track->modeByte;
    if (!track->onlyFirstTrack || sessionFormatFlag == 1) {
      page[8] = track->sessionFormat;
    }
  }
  return ConfirmTestWrite(SelectWriteParameters(page, pageBytes), config.testWrite != 0);
}

uint16_t Dev_ATAPIRecorder::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed()) {
    return kStatusFailed;
  }
  uint8_t cdb[12] = {0xAA, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  PutBE32(&cdb[2], lba);
  PutBE32(&cdb[6], count);
  return ExecCmd(cdb, BlockBytes(count, blockSize), kDataOut);
}

bool Dev_ATAPIRecorder::WaitUntilReady(uint32_t stepSeconds) {
  const uint64_t deadline = platform::NowMs() + uint64_t{kFixationReadyMinutes} * kMsPerMinute;
  do {
    SleepSeconds(stepSeconds);
    if (TestUnitReady() == kStatusOk) {
      return true;
    }
  } while (platform::NowMs() < deadline);
  SetErrorText("Unit not ready after " + std::to_string(kFixationReadyMinutes) +
               " minutes: " + GetErrorText());
  SetStatus(kStatusFailed);
  return false;
}

bool Dev_ATAPIRecorder::IsBecomingReady() const {
  return SenseKey() == kSenseNotReady && SenseAsc() == kNotReadyCause &&
         SenseAscq() == kBecomingReady;
}

void Dev_ATAPIRecorder::SleepOutFrom(uint64_t sinceMs, uint64_t totalMs) {
  const uint64_t elapsed = platform::NowMs() - sinceMs;
  if (elapsed < totalMs) {
    platform::SleepMs(static_cast<uint32_t>(totalMs - elapsed));
  }
}

uint16_t Dev_ATAPIRecorder::Fixation(uint8_t, uint8_t, int32_t multisession, int32_t track) {
  zelk::DrvTrace("Dev_ATAPIRecorder :: Fixation(c,c,%d,%d)", static_cast<int>(multisession),
                 static_cast<int>(track));
  if (!WaitUntilReady(kReadySecondsBeforeClose)) {
    return kStatusFailed;
  }
  uint64_t noted = platform::NowMs();
  const uint8_t cdb[10] = {0x5B, 0x00, 0x02, 0, 0, static_cast<uint8_t>(track), 0, 0, 0, 0};
  uint16_t status = ExecCmd(cdb, 0, kNoData);
  // A unit that is still settling answers "becoming ready" without having
  // begun the close; it gets the command again once it is ready.
  for (int resent = 0; status != kStatusOk && resent < kCloseResends && IsBecomingReady();
       ++resent) {
    if (!WaitUntilReady(kReadySecondsBeforeClose)) {
      return kStatusFailed;
    }
    noted = platform::NowMs();
    status = ExecCmd(cdb, 0, kNoData);
  }
  if (status != kStatusOk) {
    return status;
  }
  SleepOutFrom(noted, kShortestFixationMs);
  if (!WaitUntilReady(kReadySecondsAfterClose)) {
    return kStatusFailed;
  }
  return status;
}

}  // namespace devlib
