#pragma once

// ATAPI recorders that write unlike the cue-sheet family: the Delta units
// with WRITE(10) and a cue sheet followed by a post-gap the host writes, the
// Sony CDU928 as the generic recorder at two speeds, and the Ricoh MP6200A,
// whose disc-at-once is a vendor track list with lead-in, pregap and
// lead-out all written by the host.

#include <cstdint>

#include "engine/devlib/models/dev_atapi_recorder.h"

namespace devlib {

class Dev_Delta : public Dev_ATAPIRecorder {
 public:
  explicit Dev_Delta(zelk::AspiManager& manager) : Dev_ATAPIRecorder(manager) {}

  const int32_t* GetWriteSpeeds() override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override { return 2352; }
  uint16_t GetMode2BlockSize() override { return 2352; }

 protected:
  // The cue sheet, then the first track's pregap as a write the unit fills.
  bool SendCueAndPregap(const CwLayout& layout);
};

class Dev_MMP3Ver8RW : public Dev_Delta {
 public:
  explicit Dev_MMP3Ver8RW(zelk::AspiManager& manager) : Dev_Delta(manager) {}

  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool CanEraseDisc() override { return true; }
  bool CapabilityFlag51() override { return false; }
  bool EraseDisc() override;
  bool EraseLastSession() override;
};

class Dev_SonyCDU928 : public Dev_ATAPIRecorder {
 public:
  explicit Dev_SonyCDU928(zelk::AspiManager& manager) : Dev_ATAPIRecorder(manager) {}

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override { return 8; }
  bool CanLoadTray() override { return false; }
};

class Dev_RicohMP6200A : public Dev_ATAPIRecorder {
 public:
  explicit Dev_RicohMP6200A(zelk::AspiManager& manager) : Dev_ATAPIRecorder(manager) {}

  const int32_t* GetWriteSpeeds() override;
  bool CanLoadTray() override { return true; }
  bool CapabilityFlag47() override { return false; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  bool SupportsDAO() override { return true; }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override { return 2352; }
  uint16_t GetMode2BlockSize() override { return 2352; }
  bool CanEraseDisc() override { return true; }
  bool CapabilityFlag51() override { return false; }
  bool EraseDisc() override;
  bool EraseLastSession() override;

  int32_t LeadOutBlocks() const { return leadOutBlocks_; }

 private:
  // Flushes the unit after a failed lead-in, pregap or lead-out write and
  // keeps that write's error text.
  bool FailKeepingText();

  // The lead-out the unit asked for in the last PrepareDAO, written by EndDAO.
  int32_t leadOutBlocks_ = 0;
};

}  // namespace devlib
