#pragma once

// The bodies of the ATAPI cue-sheet recorders, each once; a class of the
// family is this recorder with its row of variants (cue_models.h).

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/devlib/models/cue/cue_models.h"
#include "engine/devlib/models/dev_atapi_recorder.h"

namespace devlib {

class CueRecorder : public Dev_ATAPIRecorder {
 public:
  CueRecorder(zelk::AspiManager& manager, const cue::CueModel& model);

  const cue::CueModel& Model() const { return *model_; }

  const int32_t* GetWriteSpeeds() override { return RegistryWriteSpeedsOr(model_->speeds); }
  bool CanLoadTray() override;
  bool CapabilityFlag47() override { return ReturnFalse(); }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  bool CanEraseDisc() override { return model_->erase != cue::EraseBodies::None; }
  bool CapabilityFlag51() override { return false; }
  bool EraseDisc() override;
  bool EraseLastSession() override;
  int32_t FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) override {
    return Dev_ATAPIRecorder::FirstWriteAdress(0, 0, 0, 0);
  }
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) override {
    return Dev_ATAPIRecorder::Flush(0, 0, 0, 0, 0, 1);
  }
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool SupportsDAO() override { return ReturnTrue(); }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override { return 2352; }
  uint16_t GetMode2BlockSize() override { return 2352; }

 private:
  // Page 05 behind an eight-byte zero header in the transfer buffer: a fresh
  // one of 50 bytes, or (the Yamaha bodies) 56 bytes as the unit holds it.
  // False when the unit's page cannot be read.
  bool BuildPage(bool fromUnit, uint8_t writeType, bool testWrite);
  // MODE SELECT(10) in the twelve-byte packet of the family, the pages saved
  // where the class does so.
  uint16_t SendPage(bool fromUnit, bool savePages);
  std::string Trace(const char* operation) const;
  uint16_t CloseSession(bool twelveBytes, uint8_t track);
  // The first pregap as silent blocks the host sends, in runs of `run`.
  bool WriteFirstPregap(uint32_t run);
  // After a disc-at-once write that the unit was to close by itself.
  bool CloseSessionLeftOpen();
  bool SessionLeftOpen();
  bool PageFromUnit() const { return model_->setConfig == cue::SetConfigBody::S5; }
  bool SavesPages() const { return model_->setConfig == cue::SetConfigBody::S3; }

  const cue::CueModel* model_;
  // The speed the configuration last chose, sent again before a disc-at-once
  // write (the Philips units forget it when they take the cue sheet).
  uint16_t daoSpeedFactor_ = 4;
};

}  // namespace devlib
