#pragma once

// The generic track-at-once recorder of the plain MMC command set: speeds
// from page 2A, the write parameters page 05 for each track, WRITE(12),
// SYNCHRONIZE CACHE, and CLOSE SESSION with the waits a fixation needs. It
// serves units identified as the generic ATAPI recorder and, on ATAPI host
// adapters, units whose model has no class of its own; most ATAPI model
// classes build on it.

#include <cstddef>
#include <cstdint>

#include "engine/devlib/models/dev_atapi_rom.h"
#include "engine/devlib/models/shared_bodies.h"

namespace devlib {

// How long a fixation waits for the unit to become ready, before and after
// closing the session, before it gives up.
inline constexpr uint32_t kFixationReadyMinutes = 10;

class Dev_ATAPIRecorder : public Dev_ATAPIROM {
 public:
  explicit Dev_ATAPIRecorder(zelk::AspiManager& manager) : Dev_ATAPIROM(manager) {}

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override;
  // The chosen factor is kept: GetConfig reports it and SetConfig sends it
  // again, whatever speed the unit's page 2A shows in between.
  bool SetSpeed(uint16_t factor) override;
  uint32_t GetFreeBlocks() override { return FreeBlocksFromDiscInformation(*this); }
  bool CapabilityFlag46() override { return ReturnTrue(); }
  bool CapabilityFlag47() override { return ReturnTrue(); }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  // -1 on a disc that takes nothing more; 0 when the unit refuses the
  // question as illegal for the medium.
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  // The third argument tells the session format of the first track.
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t sessionFormatFlag, uint8_t option1,
                      uint8_t option2, uint32_t length, int32_t nextWritable,
                      uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) override {
    return SynchronizeCacheTwice(*this);
  }
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  bool KeepsChosenSpeed() const override { return true; }
  // TEST UNIT READY every `stepSeconds` until it answers; false with an error
  // text when kFixationReadyMinutes pass first.
  bool WaitUntilReady(uint32_t stepSeconds);
  // Page 05 read back with MODE SENSE(10): its test-write bit.
  TestWriteAnswer AskTestWrite() override;
  // MODE SELECT(10) of a write parameters page of `pageBytes` bytes behind a
  // zero mode header.
  uint16_t SelectWriteParameters(const uint8_t* page, size_t pageBytes);
  // Whether the last command was answered "becoming ready" (2/04/01).
  bool IsBecomingReady() const;
  // Sleeps until `totalMs` have passed since the clock read `sinceMs`.
  static void SleepOutFrom(uint64_t sinceMs, uint64_t totalMs);
};

}  // namespace devlib
