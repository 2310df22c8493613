/*
 * Gives a SCSI CD device its default behaviour for settings, tables of contents, write addresses,
 * audio reading and play probing; model classes override parts of it. Commands share one transfer
 * buffer, so results needed later are copied into the table caches or selectedTrack_. SetSpeed
 * reads a configuration, changes it and sends it through SetConfig. GetFreeBlocks builds on
 * FirstWriteAdress, which in turn relies on the record SelectTrack fills.
 */
#include "engine/devlib/scsi_device.h"

#include <algorithm>
#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {
namespace {

constexpr uint32_t kCddaBlock = 2352;
constexpr uint32_t kMode2FormBlock = 2324;
constexpr uint32_t kMode2Block = 2336;
constexpr int kPlayProbeRounds = 2000;

}  // namespace

// Flag 2 is the inverse of its bit, and the low two bits are read as a signed number, so 2 and 3
// become -2 and -1. A type of A6h gives the flags 1, 1, 0, 0 and track mode -2.
void MediumFieldsFromType(uint8_t type, CwConfig& config) {
  config.mediumFlags[0] = (type >> 7) & 1;
  config.mediumFlags[1] = (type >> 2) & 1;
  config.mediumFlags[2] = ((type >> 5) & 1) ^ 1;
  config.mediumFlags[3] = (type >> 6) & 1;
  const int twoBits = type & 0x03;
  config.trackMode = static_cast<int16_t>(twoBits >= 2 ? twoBits - 4 : twoBits);
}

ScsiDevice::ScsiDevice(zelk::AspiManager& manager) : CdReader(manager) {}

ScsiDevice::~ScsiDevice() {
  SetTransferLength(0);
}

// Sends nothing to the unit. The factor is remembered and takes effect when a later GetConfig puts
// it into a configuration.
bool ScsiDevice::ChooseSpeed(uint16_t factor) {
  if (!SpeedGiven(factor)) {
    return false;
  }
  chosenSpeed_ = factor;
  return true;
}

bool ScsiDevice::SetSpeed(uint16_t factor) {
  if (!ChooseSpeed(factor)) {
    return false;
  }
  CwConfig config;
  if (GetConfig(0, config) != kStatusOk) {
    return false;
  }
  // Set explicitly because GetConfig puts in the chosen speed only for classes whose
  // KeepsChosenSpeed says so. The choice stays remembered even if sending it fails.
  config.speed = SpeedCodeOfFactor(factor);
  return SetConfig(config, 0) == kStatusOk;
}

// A remembered speed replaces the one the unit reported; a chosenSpeed_ of 0 means that none was
// chosen.
uint16_t ScsiDevice::GetConfig(int which, CwConfig& config) {
  const uint16_t status = ReadConfig(which, config);
  if (status == kStatusOk && KeepsChosenSpeed() && chosenSpeed_ != 0)
    config.speed = SpeedCodeOfFactor(chosenSpeed_);
  return status;
}

uint16_t ScsiDevice::ReadConfig(int, CwConfig& config) {
  const uint8_t cdb[6] = {0x1A, 0x00, 0x01, 0x00, 0xFF, 0x00};
  const uint16_t status = ExecCmd(cdb, 0xFF, kDataIn);
  if (status != kStatusOk) {
    return status;
  }
  const auto answer = Received();
  // The fields from here on that do not come from the answer are fixed defaults, because only the
  // mode header and block descriptor are evaluated, not the page behind them.
  config.speed = kSpeedUnknown;
  config.testWrite = 0;
  config.blockSize = static_cast<uint16_t>(GetBE24(&answer[9]));
  config.dataForm = 0;
  MediumFieldsFromType(answer[1], config);
  config.pauseSeconds = 2;
  return kStatusOk;
}

// Of the configuration only the block size reaches the unit. The read at the start serves as a
// check that the unit answers; its values are not used.
uint16_t ScsiDevice::SetConfig(const CwConfig& config, int) {
  CwConfig current;
  const uint16_t status = GetConfig(0, current);
  if (status != kStatusOk) {
    return status;
  }
  // These dialects have no test-write setting at all: a simulation asked of
  // them would burn the disc.
  if (config.testWrite != 0)
    return RefuseSimulation();
  uint8_t* list = TransferBuffer();
  const uint8_t parameters[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(list, parameters, sizeof parameters);
  PutBE24(&list[9], config.blockSize);  // block length of the block descriptor
  const uint8_t cdb[6] = {0x15, 0x10, 0x00, 0x00, 12, 0x00};
  return ConfirmTestWrite(ExecCmd(cdb, 12, kDataOut), false);
}

uint8_t* ScsiDevice::CacheForFormat(uint8_t format) {
  switch (format) {
    case kTocFormatTracks:
      return tocCache_;
    case kTocFormatSessions:
      return sessionCache_;
    case kTocFormatFull:
      return fullTocCache_;
    default:
      return nullptr;
  }
}

uint16_t ScsiDevice::ReadTOC(uint8_t format, uint8_t track) {
  std::memset(format == kTocFormatSessions ? sessionCache_ : tocCache_, 0, kTocCacheLength);
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, track, 0, 0, format};
  PutBE16(&cdb[7], kTocReadLength);
  const uint16_t status = ExecCmd(cdb, kTocReadLength, kDataIn);
  if (status != kStatusOk) {
    return status;
  }
  const auto answer = Received();
  uint8_t* cache = CacheForFormat(format);
  // A format without a cache is not an error: its answer stays in the transfer buffer, where the
  // next command may overwrite it.
  if (cache != nullptr) {
    std::memcpy(cache, answer.data(), std::min<size_t>(answer.size(), kTocCacheLength));
  }
  const uint16_t driver = GetDriverId();
  const auto is = [driver](Model model) { return driver == static_cast<uint16_t>(model); };
  const bool tableForm = is(Model::TEAC55S) || is(Model::JVC2010) || is(Model::JVC2020) ||
                         is(Model::TEAC) || driver == kUnidentifiedDriver ||
                         is(Model::SONYCDU920) || is(Model::PANASONIC) || is(Model::JVC_2042);
  if (format == kTocFormatSessions && tableForm)
    PutSessionsAsTracks(answer[3], answer[6], GetBE32(&answer[8]));
  return kStatusOk;
}

// Rewrites a session answer as a track table with 4 header bytes and 100 entries of 8 bytes. For
// last session 2, first track 5 and start 20000, the entry at byte 12 gets track 5 in byte 14 and
// the start in bytes 16 to 19. A session number outside 1 to 100 leaves the entries merely
// numbered.
void ScsiDevice::PutSessionsAsTracks(uint8_t lastSession, uint8_t firstTrack, uint32_t start) {
  std::memset(sessionCache_, 0, kTocCacheLength);
  sessionCache_[2] = lastSession;
  sessionCache_[3] = static_cast<uint8_t>(lastSession + 1);
  for (int number = 1; number <= 100; ++number)
    sessionCache_[4 + 8 * (number - 1) + 2] = static_cast<uint8_t>(number);
  if (lastSession >= 1 && lastSession <= 100) {
    uint8_t* entry = &sessionCache_[4 + 8 * (lastSession - 1)];
    entry[2] = firstTrack;
    PutBE32(&entry[4], start);
  }
}

// The value is the number of the last track, which equals a count when numbering starts at 1. A
// failed read gives 0.
uint8_t ScsiDevice::GetTrackCount() {
  if (ReadTOC(kTocFormatTracks, 0) != kStatusOk) {
    return 0;
  }
  return tocCache_[3];
}

uint16_t ScsiDevice::SelectTrack(uint8_t track) {
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  PutBE16(&cdb[7], kTocReadLength);
  const uint16_t status = ExecCmd(cdb, kTocReadLength, kDataIn);
  if (status != kStatusOk) {
    // A blank disc counts as success with an all-zero record, so callers have to test the last
    // track number before they use the start or length.
    if (SenseKey() == kSenseBlankCheck) {
      std::memset(selectedTrack_, 0, sizeof selectedTrack_);
      return kStatusOk;
    }
    return status;
  }
  const auto answer = Received();
  // A table that lists no track at all is a blank disc: the record says so
  // with a last track number of 0.
  if (answer[3] == 0) {
    std::memset(selectedTrack_, 0, sizeof selectedTrack_);
    return kStatusOk;
  }
  const uint8_t* descriptor = TrackDescriptor(answer, track);
  if (descriptor == nullptr) {
    // A track the table does not list (or lists without an end) has no record.
    SetErrorText("Track not in the table of contents");
    SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  constexpr size_t kDescriptor = 8;
  const uint8_t control = descriptor[1] & 0x0F;
  const uint32_t start = GetBE32(&descriptor[4]);
  std::memset(selectedTrack_, 0, sizeof selectedTrack_);
  selectedTrack_[kSelectedLastTrack] = answer[3];
  std::memcpy(&selectedTrack_[kSelectedStart], &descriptor[4], 4);
  // The length is the distance to the next entry, which is the next track or the lead-out: starts
  // of 1000 and 16000 give 15000 blocks.
  PutBE32(&selectedTrack_[kSelectedLength], GetBE32(&descriptor[kDescriptor + 4]) - start);
  selectedTrack_[kSelectedControl] = control;
  selectedTrack_[kSelectedFlags] = (control & 0x04) != 0 ? 0x03 : 0x0F;
  return kStatusOk;
}

// Selects track 1 just to learn the last track number, then selects that track. A start of 1000
// and a length of 15000 give 1000 + 15000 + 11250 = 27250. A blank disc gives -150 and a failed
// lookup -1.
int32_t ScsiDevice::FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) {
  if (SelectTrack(1) != kStatusOk) {
    return SenseKey() == kSenseBlankCheck ? -150 : -1;
  }
  const uint8_t lastTrack = selectedTrack_[kSelectedLastTrack];
  if (SelectTrack(lastTrack) != kStatusOk) {
    return -1;
  }
  if (selectedTrack_[kSelectedLastTrack] == 0) {
    return -150;
  }
  // The next track starts behind the last one's lead-out (6750 blocks) and
  // the new lead-in (4500 blocks).
  return static_cast<int32_t>(GetBE32(&selectedTrack_[kSelectedStart]) +
                              GetBE32(&selectedTrack_[kSelectedLength])) +
         11250;
}

uint32_t ScsiDevice::GetFreeBlocks() {
  constexpr int32_t kDiscBlocks = 333000;
  const int32_t next = FirstWriteAdress(0, 1, 0, 0);
  // Both bounds keep the unsigned result from wrapping. A next address of 27250 leaves 305750
  // blocks.
  if (next < 0 || next > kDiscBlocks) {
    return 0;
  }
  return static_cast<uint32_t>(kDiscBlocks - next);
}

uint16_t ScsiDevice::ReadSectors(uint32_t lba, uint16_t count, uint16_t blockSize) {
  if (blockSize != kMode2FormBlock) {
    return ReadBlocks10(lba, count, blockSize);
  }
  // Form-2 user data comes as whole 2336-byte mode-2 sectors; keep the 2324
  // bytes behind each sector's 8-byte subheader.
  const uint16_t status = ReadBlocks10(lba, count, kMode2Block);
  if (status == kStatusOk) {
    uint8_t* data = TransferBuffer();
    // Packs the sectors in place, which works only from front to back: sector 1 moves from byte
    // 2344 to 2324, and no target reaches a sector still to be read. The last 4 bytes of each
    // sector are dropped.
    for (uint32_t i = 0; i < count; ++i) {
      MoveBytes(data + i * kMode2FormBlock, data + i * kMode2Block + 8, kMode2FormBlock);
    }
  }
  return status;
}

uint16_t ScsiDevice::ReadCDDA(uint32_t lba, uint16_t count, uint32_t) {
  switch (cddaOpcode_) {
    case 0:
      return CddaNotSupported();
    case 0x08:
      return ReadCdda6(lba, count);
    case 0x28: {
      const uint16_t status = ReadSectors(lba, count, kCddaBlock);
      // READ(10) data has its sample bytes in the opposite order to what callers get, so they are
      // swapped, but only once the read has succeeded.
      if (status == kStatusOk) {
        SwapSampleBytes(count);
      }
      return status;
    }
    default: {
      zelk::DrvTrace("ReadCDDA( 0xD8, %li, %li )", static_cast<long>(lba),
                     static_cast<long>(count));
      return ReadCdda12(0xD8, lba, count);
    }
  }
}

bool ScsiDevice::PlayAudio(uint32_t lba, uint16_t count) {
  uint8_t cdb[10] = {0x45, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE16(&cdb[7], count);
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

bool ScsiDevice::PauseAudio() {
  const uint8_t cdb[10] = {0x4B, 0, 0, 0, 0, 0, 0, 0, 0x00, 0};
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

// The result is in shortfall; the return value is true on every path. Playing starts 250 blocks
// before the position, and the play address is asked about once a second. Reaching the position, a
// refused play or a failed query leaves shortfall at 0.
bool ScsiDevice::ProbePlayPosition(int32_t position, int32_t& shortfall) {
  zelk::DrvTrace("readsubchannel: pos=%ld\n", static_cast<long>(position));
  shortfall = 0;
  if (position == 0) {
    shortfall = 150;
    return true;
  }
  if (!PlayAudio(static_cast<uint32_t>(position - 250), 300)) {
    return true;
  }
  for (int round = 0; round < kPlayProbeRounds; ++round) {
    const uint8_t cdb[10] = {0x42, 0x00, 0x40, 0x01, 0, 0, 0, 0, 0x30, 0};
    if (ExecCmd(cdb, 0x30, kDataIn) != kStatusOk) {
      break;
    }
    const auto answer = Received();
    const int32_t address = static_cast<int32_t>(GetBE32(&answer[8]));
    if (address >= position) {
      break;
    }
    // Byte 7 is the index number, and index 0 is the pause before a track. Meeting it early means
    // the audio ended short: position 10000 at address 9990 gives a shortfall of 11.
    if (answer[7] == 0) {
      PauseAudio();
      shortfall = position - address + 1;
      return true;
    }
    SleepSeconds(1);
  }
  PauseAudio();
  return true;
}

}  // namespace devlib
