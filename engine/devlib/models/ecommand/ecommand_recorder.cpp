/*
 * Carries out the recorder operations by switching on one row of model data, which picks the
 * command to send or hands the call to the ScsiDevice base. Commands go out through ExecCmd, their
 * data lies in one shared transfer buffer, and an answer has to be taken from Received() before
 * the next command. WriteTrack sets up a track before Write_1 sends its blocks; for disc-at-once
 * PrepareDAO comes first and EndDAO last. The swap-from address links these steps: preparation
 * sets it and the Ims body of Write_1 compares each run with it.
 */
#include "engine/devlib/models/ecommand/ecommand_recorder.h"

#include <algorithm>
#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"

namespace devlib {
namespace {

using namespace ecommand;

// Bytes in a raw CD sector; for audio that is 588 stereo samples of 16 bits.
constexpr uint32_t kBlock = 2352;
constexpr uint8_t kAudioKind = 4;
// The address lies at bytes 1 to 4, so FirstWriteAdress accepts an answer of five bytes.
constexpr uint32_t kAddressAnswer = 6;
constexpr uint32_t kTrackStatusAnswer = 12;
constexpr uint32_t kTrackRecordAnswer = 19;
constexpr uint32_t kSessionAnswer = 12;
constexpr uint32_t kCapacityAnswer = 8;
// The Panasonic unit's track status names the start of the next track's
// pregap; index 1 lies two seconds later.
constexpr int32_t kPregapBlocks = 150;
// WRITE(6) counts its blocks in one byte.
constexpr uint32_t kMostBlocksPerWrite6 = 255;
// Bit 3 of the E9 mode byte, clear of the two bits that UnitTrackMode can return.
constexpr uint8_t kStayOpen = 8;
// The IMS units answer a cache flush with nothing cached with this
// additional sense code.
constexpr uint8_t kNothingCached = 0x34;
// The Yamaha CDR100 answers a write it cannot take yet with this sense key.
constexpr uint8_t kSenseBusyVendor = 9;

// The track mode as the fixation and track commands of these units count
// it: audio is mode 0 (the adapter's audio mode 15 would set the unit's
// "leave the disc open" bit with its own).
uint8_t UnitTrackMode(uint8_t kind, uint8_t mode) {
  // Kind 4 gives 0 whatever the mode; otherwise the two low bits stay, so mode 3 goes out as 3.
  return kind == kAudioKind || mode == kModeAudio ? 0 : static_cast<uint8_t>(mode & 0x03);
}

// A recovered error counts as success because the unit did finish the command. HasSense is asked
// too, since a failure without sense data must not pass for key "no sense".
bool SenseMeansSuccess(const ScsiTarget& unit) {
  const uint8_t key = unit.SenseKey();
  return unit.HasSense() && (key == kSenseNoSense || key == kSenseRecoveredError);
}

}  // namespace

// Only the address of the row is kept, so the row must outlive the recorder.
ECommandRecorder::ECommandRecorder(zelk::AspiManager& manager, const ECommandModel& model)
    : ScsiDevice(manager), model_(&model) {
  if (model.pauseField)
    rememberedPause_ = 2;
}

// Sets text and status together and returns the failure, so a caller can report and leave in one
// statement. The class name goes in front of the text.
uint16_t ECommandRecorder::FailWith(const std::string& text) {
  SetErrorText(std::string(model_->className) + " :: " + text);
  SetStatus(kStatusFailed);
  return kStatusFailed;
}

const int32_t* ECommandRecorder::GetWriteSpeeds() {
  return model_->registrySpeeds ? RegistryWriteSpeedsOr(model_->speeds) : model_->speeds;
}

// Only a negative value in the row defers to the base; a 0 would be reported as it stands.
int32_t ECommandRecorder::GetMaxReadSpeed() {
  return model_->maxReadSpeed >= 0 ? model_->maxReadSpeed : ScsiDevice::GetMaxReadSpeed();
}

uint16_t ECommandRecorder::ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused) {
  switch (model_->cdda) {
    case CddaBody::Base:
      return ScsiDevice::ReadCDDA(lba, count, unused);
    case CddaBody::Ims: {
      // The unit sends its samples high byte first.
      const uint16_t status = ReadSectors(lba, count, kBlock);
      // A recovered error still delivered its data, so the samples are swapped then too. The
      // status is returned unchanged, and the caller may see an error beside usable samples.
      if (status == kStatusOk || SenseKey() == kSenseRecoveredError)
        SwapSampleBytes(count);
      return status;
    }
    case CddaBody::D8:
      return ReadCdda12(0xD8, lba, count);
    case CddaBody::D4:
      return ReadCdda12(0xD4, lba, count);
  }
  // Each listed body returns above; this is reached only by a value outside the enumeration.
  return CddaNotSupported();
}

uint32_t ECommandRecorder::GetFreeBlocks() {
  if (!model_->freeFromCapacity)
    return ScsiDevice::GetFreeBlocks();
  // Asks as for kind 0 and mode 1. A failed query comes back negative and ends as 0 free blocks,
  // so the caller cannot tell it from a full disc.
  const int32_t next = FirstWriteAdress(0, 1, 0, 0);
  if (next < 0)
    return 0;
  // Byte 8 asks for the capacity of the recordable area, not of what is
  // written.
  const uint8_t cdb[10] = {0x25, 0, 0, 0, 0, 0, 0, 0, 0x02, 0};
  if (ExecCmd(cdb, kCapacityAnswer, kDataIn) != kStatusOk || Received().size() < 4)
    return 0;
  // Widened to 64 bits so that the signed address and the unsigned capacity compare correctly.
  // Capacity 333000 with next address 12000 gives 321000; a capacity at or below the address gives
  // 0 instead of wrapping.
  const auto capacity = static_cast<int64_t>(GetBE32(Received().data()));
  return capacity > next ? static_cast<uint32_t>(capacity - next) : 0;
}

uint8_t ECommandRecorder::GetLastSessionStart(uint32_t& lba) {
  if (!model_->imsSessionStart)
    return ScsiDevice::GetLastSessionStart(lba);
  // The same command goes out twice: byte 2 of the first answer names the session that byte 6 then
  // asks for. If either read fails or comes short, lba stays 0 and the result is 0.
  lba = 0;
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x40};
  if (ExecCmd(cdb, kSessionAnswer, kDataIn) != kStatusOk || Received().size() < 3)
    return 0;
  cdb[6] = Received()[2];
  if (ExecCmd(cdb, kSessionAnswer, kDataIn) != kStatusOk || Received().size() < kSessionAnswer)
    return 0;
  lba = GetBE32(Received().data() + 8);
  return Received()[6];
}

uint16_t ECommandRecorder::Eject() {
  if (!model_->e7Tray)
    return ScsiDevice::Eject();
  // Byte 8 gives the direction of the tray: 1 here, 0 in Load.
  const uint8_t cdb[10] = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0x01, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t ECommandRecorder::Load() {
  if (!model_->e7Tray)
    return ScsiDevice::Load();
  const uint8_t cdb[10] = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t ECommandRecorder::SelectTrack(uint8_t track) {
  if (model_->select == SelectBody::Base)
    return ScsiDevice::SelectTrack(track);
  const uint8_t cdb[10] = {0xE5, 0, 0, 0, 0, track, 0, 0, kTrackRecordAnswer, 0};
  const uint16_t status = ExecCmd(cdb, kTrackRecordAnswer, kDataIn);
  if (status != kStatusOk) {
    // Only E5Clearing wipes the record on a failure; with the other bodies the record of the last
    // track read stays in place.
    if (model_->select == SelectBody::E5Clearing)
      std::memset(selectedTrack_, 0, sizeof selectedTrack_);
    return status;
  }
  const auto answer = Received();
  // Cleared before the copy, so that a short answer leaves zeros behind it and not bytes of the
  // track selected before.
  std::memset(selectedTrack_, 0, sizeof selectedTrack_);
  std::memcpy(selectedTrack_, answer.data(), std::min(answer.size(), sizeof selectedTrack_));
  if (model_->select == SelectBody::E5PlusTwo)
    PutBE32(&selectedTrack_[kSelectedLength], GetBE32(&selectedTrack_[kSelectedLength]) + 2);
  return status;
}

uint16_t ECommandRecorder::ReadTOC(uint8_t format, uint8_t track) {
  if (model_->toc == TocBody::Base)
    return ScsiDevice::ReadTOC(format, track);
  // The cache is reset before the command, so a failed read cannot leave an earlier disc's table
  // in it. A session table starts with 1 in bytes 3 and 4.
  if (format == kTocFormatSessions) {
    std::memset(sessionCache_, 0, kTocCacheLength);
    sessionCache_[3] = 1;
    sessionCache_[4] = 1;
  } else {
    std::memset(tocCache_, 0, kTocCacheLength);
  }
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, track, 0, 0, format};
  PutBE16(&cdb[7], kTocReadLength);
  const bool read = ExecCmd(cdb, kTocReadLength, kDataIn) == kStatusOk;
  const auto answer = read ? Received() : std::span<const uint8_t>{};
  if (uint8_t* cache = CacheForFormat(format))
    std::memcpy(cache, answer.data(), std::min(answer.size(), kTocCacheLength));
  if (format == kTocFormatSessions && model_->toc == TocBody::Plasmon) {
    constexpr int kDescriptors = 100;
    // An address is lowered only if another follows it, so the last session keeps its own: 150,
    // 12000, 0 becomes 0, 12000, 0. The loop must run upwards, because it looks ahead at an entry
    // that is not yet lowered; downwards, a 150 already turned into 0 would look like the end. The
    // index test keeps that look within the descriptors.
    for (int i = 0; i < kDescriptors; ++i) {
      uint8_t* address = &sessionCache_[4 + 8 * i + 4];
      const bool nextGiven = i + 1 < kDescriptors && GetBE32(address + 8) != 0;
      const uint32_t value = GetBE32(address);
      if (static_cast<int32_t>(value) > 0 && nextGiven)
        PutBE32(address, value - 150);
    }
  } else if (format == kTocFormatSessions) {
    // These units look sessions up like tracks; what a short answer leaves
    // out counts as zero.
    const auto at = [&](size_t i) -> uint8_t { return i < answer.size() ? answer[i] : 0; };
    const uint8_t start[4] = {at(8), at(9), at(10), at(11)};
    PutSessionsAsTracks(at(3), at(6), GetBE32(start));
  }
  // The result is good even if the read failed; callers have to judge by what the cache holds.
  SetStatus(kStatusOk);
  return kStatusOk;
}

// Returns -1 when the query fails or its answer is short, so callers test for a negative value
// before they use the address.
int32_t ECommandRecorder::FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t third,
                                           uint8_t track) {
  if (model_->address == AddressBody::E9) {
    if (TrackStatus() != kStatusOk)
      return -1;
    // TrackStatus has already checked the length, so bytes 4 to 7 are present. A pregap at 10000
    // gives 10150.
    return static_cast<int32_t>(GetBE32(Received().data() + 4)) + kPregapBlocks;
  }
  uint8_t cdb[10] = {0xE2, 0, 0, 0, 0, 0, 0, 0, kAddressAnswer, 0};
  switch (model_->address) {
    case AddressBody::P:
      cdb[2] = track;
      cdb[3] = static_cast<uint8_t>(kind | mode);
      cdb[7] = static_cast<uint8_t>(third);
      break;
    case AddressBody::I:
      cdb[3] = static_cast<uint8_t>(kind | (kind == kAudioKind ? 0 : mode & 0x03));
      break;
    case AddressBody::Y:
      cdb[3] = static_cast<uint8_t>(kind | mode);
      cdb[7] = static_cast<uint8_t>(third);
      break;
    // Answered before the switch; listed only so that the switch names each body.
    case AddressBody::E9:
      break;
  }
  if (ExecCmd(cdb, kAddressAnswer, kDataIn) != kStatusOk || Received().size() < 5)
    return -1;
  return static_cast<int32_t>(GetBE32(Received().data() + 1));
}

// E9 on the Panasonic unit: twelve bytes of track status, the next track's
// pregap at bytes 4 to 7.
uint16_t ECommandRecorder::TrackStatus() {
  // The answer stays in Received() for the caller, who must take what it needs before sending
  // another command.
  const uint8_t cdb[10] = {0xE9, 0, 0, 0, 0, 0, 0, 0, kTrackStatusAnswer, 0x40};
  const uint16_t status = ExecCmd(cdb, kTrackStatusAnswer, kDataIn);
  if (status == kStatusOk && Received().size() < kTrackStatusAnswer)
    return FailWith("short track status");
  return status;
}

uint16_t ECommandRecorder::WriteTrack(uint8_t kind, uint8_t mode, uint8_t, uint8_t option1,
                                      uint8_t option2, uint32_t, int32_t, uint8_t) {
  switch (model_->track) {
    case TrackBody::P: {
      // Mode 3 goes out as mode 2, so mode 3 with kind and option 0 gives type 2.
      const auto type = static_cast<uint8_t>((mode == 3 ? 2 : mode) | kind | option2);
      const uint8_t cdb[10] = {0xE6, 0, 0, 0, 0, 0, type, 0, 0, option1};
      return ExecCmd(cdb, 0, kDataOut);
    }
    case TrackBody::I:
      // Drops the swap-from address that an earlier disc-at-once session may have set; otherwise
      // audio blocks below it would go out unswapped.
      swapFrom_ = 0;
      return WriteTrackIms(kind, mode, false);
    case TrackBody::R:
      return WriteTrackIms(kind, mode, true);
    case TrackBody::Panasonic:
      return WriteTrackPanasonic(kind, mode);
  }
  return NotSupported();
}

uint16_t ECommandRecorder::WriteTrackIms(uint8_t kind, uint8_t mode, bool trackPage) {
  CwConfig config;
  // Read first and written back below, so that only the block size changes and the other settings
  // are kept.
  uint16_t status = GetConfig(0, config);
  if (status != kStatusOk)
    return status;
  // Any kind other than 0 is taken as audio, whatever its mode. A mode that matches no branch
  // keeps the block size the unit reported.
  if (kind != 0 || mode == kModeAudio) {
    kind = kAudioKind;
    mode = 0;
    config.blockSize = kBlock;
  } else if (mode == 1) {
    config.blockSize = 2048;
  } else if (mode == 2 || mode == 3) {
    config.blockSize = 2336;
    mode = 2;
  }
  status = SetConfig(config, trackPage ? 1 : 0);
  if (status != kStatusOk)
    return status;
  // Uses the mode and kind as rewritten above: audio gives 4, mode 1 gives 1, modes 2 and 3 both
  // give 2.
  const uint8_t cdb[10] = {0xE6, 0, 0, 0, 0, 0, static_cast<uint8_t>(mode | kind), 0, 0, 0};
  return ExecCmd(cdb, 0, kDataOut);
}

uint16_t ECommandRecorder::WriteTrackPanasonic(uint8_t kind, uint8_t mode) {
  if (TrackStatus() != kStatusOk)
    return kStatusFailed;
  // Copied now because GetConfig sends commands of its own, after which Received() no longer holds
  // the track status.
  const uint8_t ready = Received()[3];
  CwConfig config;
  if (GetConfig(0, config) != kStatusOk)
    return kStatusFailed;
  if (ready == 1) {
    // A new track: its block length and the unit's track pages first.
    const uint8_t held = TransferBuffer()[15];
    // The held byte comes from what GetConfig left in the transfer buffer, so it has to be read
    // before this list is copied there and with no command in between.
    uint8_t list[28] = {0, 0, 0, 8};
    PutBE24(&list[9], mode == 1 || mode == 2 ? 2048 : mode == 3 ? 2324 : kBlock);
    list[12] = 0x23;
    list[13] = 2;
    // Bit 0 is set, bits 1 to 3 are cleared, and bit 1 returns for a test write: a held 0x0C
    // becomes 0x03 in a test write and 0x01 otherwise.
    list[15] = static_cast<uint8_t>(((held | 0x01) & ~0x0E) | (config.testWrite ? 0x02 : 0));
    list[16] = 0x24;
    list[17] = 0x0A;
    list[18] = mode == 2 || mode == 3 ? 0x20 : 0;
    PutBE32(&list[24], 0x12345);
    std::memcpy(TransferBuffer(), list, sizeof list);
    const uint8_t select[6] = {0x15, 0x10, 0, 0, sizeof list, 0};
    if (ConfirmTestWrite(ExecCmd(select, sizeof list, kDataOut), config.testWrite != 0) !=
        kStatusOk)
      return kStatusFailed;
  }
  // Modes 1 to 3 each set the bit of their own number, giving 2, 4 and 8; anything else, audio
  // included, gives 0.
  const uint8_t dataType = mode == 1 ? 2 : mode == 2 ? 4 : mode == 3 ? 8 : 0;
  const uint8_t cdb[10] = {
      0xE2, 0, dataType, static_cast<uint8_t>(kind == kAudioKind ? 0 : 0x40), ready, 0x01, 0,
      0,    0, 0x40};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t ECommandRecorder::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  // Tested before anything is swapped or sent, so no block goes out while the requested simulation
  // is unconfirmed.
  if (SimulationUnconfirmed())
    return kStatusFailed;
  const uint32_t bytes = BlockBytes(count, blockSize);
  // The samples are swapped in the transfer buffer, which must hold them.
  if (bytes > kTransferBufferSize)
    return FailWith("Write_1: " + std::to_string(count) + " blocks do not fit one write");
  switch (model_->write) {
    case WriteBody::W10: {
      uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      PutBE32(&cdb[2], lba);
      PutBE16(&cdb[7], count);
      return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, bytes);
    }
    case WriteBody::Ims: {
      // The first address decides for the whole run. With a swap-from address of 20000 a run at
      // 19985 goes out as it is and one at 20000 is swapped; with 0, the negative addresses of
      // lead-in and first pregap stay unswapped.
      zelk::DrvTrace("Dev_IMS521 :: Write_1( lba: %li, blockcount: %li, blocksize: %li )",
                     static_cast<long>(static_cast<int32_t>(lba)), static_cast<long>(count),
                     static_cast<long>(blockSize));
      // The unit takes its samples high byte first, and writes where it
      // stands: the command carries no address.
      if (blockSize == kBlock && static_cast<int32_t>(lba) >= swapFrom_)
        SwapSampleBytes(count);
      uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      PutBE16(&cdb[7], count);
      // A resend carries the samples already swapped: they are swapped once.
      return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, bytes);
    }
    case WriteBody::Write6Swapped:
    case WriteBody::Write6: {
      // Without this test the cast below would send 256 blocks as 0 and 300 as 44.
      if (count > kMostBlocksPerWrite6)
        return FailWith("Write_1: " + std::to_string(count) + " blocks do not fit one write");
      const bool swapped = model_->write == WriteBody::Write6Swapped;
      if (swapped && blockSize == kBlock)
        SwapSampleBytes(count);
      // The address bytes stay 0, so lba has no effect on this path.
      const uint8_t cdb[6] = {0x0A, 0, 0, 0, static_cast<uint8_t>(count), 0};
      const uint16_t status = WriteRunResendingLongWrite(*this, sizeof cdb, cdb, bytes);
      // The Panasonic unit ends some good writes with a bare CHECK
      // CONDITION that carries no additional sense; a real failure has a
      // sense key.
      if (!swapped && status != kStatusOk && SenseAsc() == 0 && SenseMeansSuccess(*this)) {
        // Corrects the stored status as well, so that a later GetStatus agrees with the value
        // returned.
        SetStatus(kStatusOk);
        return kStatusOk;
      }
      return status;
    }
    case WriteBody::W10Busy: {
      // Built once and captured by reference, so each resend carries the same address, count and
      // buffer.
      uint8_t cdb[10] = {0x2A, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      PutBE32(&cdb[2], lba);
      PutBE16(&cdb[7], count);
      // The unit has not taken the blocks while it answers sense key 9, or
      // "long write in progress"; they go to it again, for a bounded time.
      return SendRunResendingWhileBusy(
          *this, [&] { return ExecCmd(cdb, bytes, kDataOut); },
          [](const ScsiTarget& unit) {
            // The status is tested with the key, so a 9 beside a good status does not cause a
            // resend.
            return (unit.GetStatus() != kStatusOk && unit.SenseKey() == kSenseBusyVendor) ||
                   IsLongWriteInProgress(unit);
          });
    }
  }
  return NotSupported();
}

uint16_t ECommandRecorder::Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  const uint16_t status = SynchronizeCacheOnce(*this);
  // The additional sense code alone is not enough: 34h under any other sense key remains a
  // failure.
  if (model_->flush == FlushBody::Ims && status != kStatusOk && SenseAsc() == kNothingCached &&
      SenseMeansSuccess(*this)) {
    SetStatus(kStatusOk);
    return kStatusOk;
  }
  return status;
}

uint16_t ECommandRecorder::Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t) {
  const bool open = multisession != 0;
  const uint8_t unitMode = UnitTrackMode(kind, mode);
  switch (model_->fixation) {
    case FixationBody::P:
    case FixationBody::Y: {
      // Mode 1 with the session left open gives 1 | 8 = 9 in byte 8; audio with the disc closed
      // gives 0.
      const uint8_t cdb[10] = {
          0xE9, kind, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(unitMode | (open ? kStayOpen : 0)), 0};
      return ExecCmd(cdb, 0, kNoData);
    }
    case FixationBody::R: {
      // A test write is not fixated: the unit simulates no closing.
      CwConfig config;
      GetConfig(0, config);
      if (config.testWrite != 0)
        return kStatusOk;
      // Byte 1 stays 0 here, so the kind counts only through UnitTrackMode.
      const uint8_t cdb[10] = {
          0xE9, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(unitMode | (open ? kStayOpen : 0)), 0};
      return ExecCmd(cdb, 0, kNoData);
    }
    case FixationBody::E3: {
      // This command carries only the open flag; kind and mode do not reach the unit.
      const uint8_t cdb[10] = {0xE3, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(open ? 1 : 0), 0};
      return ExecCmd(cdb, 0, kNoData);
    }
  }
  return NotSupported();
}

// With a track list this also writes the lead-in and first pregap, so the caller goes on with the
// first track's blocks. It stores the lead-out length that EndDAO needs, so both calls belong on
// the same recorder.
bool ECommandRecorder::PrepareDAO(CwLayout& layout, uint8_t flag) {
  switch (model_->dao) {
    case DaoBody::None:
      return ScsiDevice::PrepareDAO(layout, flag);
    case DaoBody::Ed:
    case DaoBody::EdRicoh:
      return PrepareByTrackList(layout);
    case DaoBody::Ea:
      return PrepareByCueSheet(layout);
  }
  return false;
}

bool ECommandRecorder::EndDAO(CwLayout& layout) {
  switch (model_->dao) {
    case DaoBody::None:
      return ScsiDevice::EndDAO(layout);
    case DaoBody::Ed:
    case DaoBody::EdRicoh:
      return EndByTrackList(layout);
    case DaoBody::Ea:
      // The unit writes the lead-out itself after a cue sheet, so only its cache is left to flush.
      return SynchronizeCacheOnce(*this) == kStatusOk;
  }
  return false;
}

uint16_t ECommandRecorder::GetDataBlockSize() {
  // PrepareByTrackList sets the unit to 2352-byte blocks, so data tracks must arrive as whole raw
  // sectors as well.
  const bool trackList = model_->dao == DaoBody::Ed || model_->dao == DaoBody::EdRicoh;
  return trackList ? kBlock : ScsiDevice::GetDataBlockSize();
}

uint16_t ECommandRecorder::GetMode2BlockSize() {
  // Must pick the same models as GetDataBlockSize, since one session has a single block length for
  // all its tracks.
  const bool trackList = model_->dao == DaoBody::Ed || model_->dao == DaoBody::EdRicoh;
  return trackList ? kBlock : ScsiDevice::GetMode2BlockSize();
}

}  // namespace devlib
