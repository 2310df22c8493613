#pragma once

// The bodies of the page-05 SCSI recorders, each once; a class of the family
// is this recorder with its row of variants (page5_models.h).

#include <cstdint>
#include <string>

#include "engine/devlib/models/page5/page5_models.h"
#include "engine/devlib/models/shared_bodies.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

class Page5Recorder : public ScsiDevice {
 public:
  Page5Recorder(zelk::AspiManager& manager, const page5::Page5Model& model);

  const page5::Page5Model& Model() const { return *model_; }

  const int32_t* GetWriteSpeeds() override { return RegistryWriteSpeedsOr(model_->speeds); }
  bool SetSpeed(uint16_t factor) override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t withSubchannel) override;
  uint32_t GetFreeBlocks() override { return FreeBlocksFromDiscInformation(*this); }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  bool CanEraseDisc() override { return model_->erases; }
  bool CapabilityFlag51() override { return false; }
  bool EraseDisc() override;
  bool EraseLastSession() override;
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool SupportsDAO() override { return ReturnTrue(); }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override { return 2352; }
  uint16_t GetMode2BlockSize() override { return 2352; }

  // The classes that send the track's speed again before its data (W2) write
  // it at the chosen factor, whatever SetConfig sent.
  uint16_t DataSpeedFactor() const override;

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  bool KeepsChosenSpeed() const override { return true; }

 private:
  // What the host set last, for the classes that keep it instead of asking
  // the unit: each object its own, so a second recorder object never
  // changes a write in progress.
  struct Remembered {
    uint8_t testWrite = 1;
    uint8_t speed = 2;
    uint32_t blockSize = 2048;
    int32_t pause = 150;
  };

  std::string Trace(const char* operation) const;
  // Page 05 read back as GetConfig's unit-reading bodies read it (behind a
  // block descriptor for G1, behind the header for the others).
  TestWriteAnswer AskTestWrite() override;
  void Remember(const CwConfig& config);
  // MODE SENSE(10) of `page` into the transfer buffer; its status.
  uint16_t ModeSense10(uint8_t page, uint8_t length);
  // The speed code of the unit's current write speed in page 2A, read at
  // `offset` of an answer of `length` bytes; unchanged when it cannot be had.
  void SpeedFromCapabilities(uint8_t length, size_t offset, CwConfig& config);
  uint16_t CodeOfUnitFactor(uint32_t factor) const;
  // The track-at-once page of SetConfig (the configuration's pause) and of
  // WriteTrack (the track's fields).
  uint16_t SendConfigPage(const CwConfig& config, uint8_t blockType, uint16_t pauseFrames);
  uint16_t SendTrackPage(uint8_t kind, uint8_t mode, uint8_t track, const CwConfig& config);
  uint16_t SendWrite(uint32_t lba, uint32_t count, uint16_t blockSize);
  void ReadBufferCapacity();
  void ReadDiscInformationTwice();

  const page5::Page5Model* model_;
  Remembered remembered_;
  // The unit refused the page that asked for a test write: the blocks of
  // that track must not reach a unit that would write them for real.
  bool simulationRefused_ = false;
};

}  // namespace devlib
