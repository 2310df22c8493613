#pragma once

// The bodies of the vendor E-command recorders, each once; a class of the
// family is this recorder with its row of variants (ecommand_models.h).

#include <cstdint>
#include <string>

#include "engine/devlib/models/ecommand/ecommand_models.h"
#include "engine/devlib/models/shared_bodies.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

// The ED track list gives its length in one byte: twelve records of 20
// bytes are the most it can announce.
inline constexpr int kMostEdTracks = 12;

class ECommandRecorder : public ScsiDevice {
 public:
  ECommandRecorder(zelk::AspiManager& manager, const ecommand::ECommandModel& model);

  const ecommand::ECommandModel& Model() const { return *model_; }

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused) override;
  uint32_t GetFreeBlocks() override;
  uint8_t GetLastSessionStart(uint32_t& lba) override;
  uint16_t Eject() override;
  uint16_t Load() override;
  bool CanLoadTray() override { return model_->loadsTray; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  uint16_t SelectTrack(uint8_t track) override;
  uint16_t ReadTOC(uint8_t format, uint8_t track) override;
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t third, uint8_t track) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool CapabilityFlag67() override { return model_->capabilityFlag67; }
  bool SupportsDAO() override { return model_->dao != ecommand::DaoBody::None; }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override;
  uint16_t GetMode2BlockSize() override;
  // Lead-in and lead-out the unit wants written, by EEh.
  bool ReadBufferInfo(int32_t& leadIn, int32_t& leadOut) {
    return ReadBufferInfoEE(*this, leadIn, leadOut);
  }

  int32_t SwapFrom() const { return swapFrom_; }
  int32_t LeadOutBlocks() const { return leadOutBlocks_; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  bool KeepsChosenSpeed() const override { return true; }

 private:
  // Each model's own page or image read back, as its GetConfig reads the
  // test-write flag.
  TestWriteAnswer AskTestWrite() override { return TestWriteFromConfig(); }
  // The configuration bodies (ecommand_config.cpp).
  uint16_t SendConfig(const CwConfig& config, int flag);
  // The write speed factor the body sends for the configuration's speed; 0
  // where it sends none or leaves the unit's own.
  uint16_t FactorSent(const CwConfig& config) const;
  uint16_t GetConfigPlasmon(CwConfig& config);
  uint16_t SetConfigPlasmon(const CwConfig& config, int flag);
  uint16_t GetConfigIms(CwConfig& config);
  uint16_t SetConfigIms(const CwConfig& config);
  uint16_t GetConfigHp(CwConfig& config);
  uint16_t SetConfigHp(const CwConfig& config, int flag);
  uint16_t GetConfigRicoh(CwConfig& config);
  uint16_t SetConfigRicoh(const CwConfig& config, int flag);
  uint16_t GetConfigPanasonic(CwConfig& config);
  uint16_t SetConfigPanasonic(const CwConfig& config);
  uint16_t GetConfigYamaha(CwConfig& config);
  uint16_t SetConfigYamaha(const CwConfig& config);
  // A mode answer shorter than the fields a body reads is no answer.
  bool AnswerHolds(size_t bytes);

  // The disc-at-once bodies (ecommand_dao.cpp).
  bool PrepareByTrackList(const CwLayout& layout);
  bool EndByTrackList(const CwLayout& layout);
  bool PrepareByCueSheet(const CwLayout& layout);
  // Writes `blocks` blocks from `first` in runs of `run` from the transfer
  // buffer (`fill` prepares each run); false at the first failed write.
  bool WriteRuns(int32_t first, int32_t blocks, int32_t run, uint8_t lastBlock,
                 void (*fill)(uint8_t* sectors, int32_t at, uint32_t run, uint16_t mode),
                 uint16_t mode);
  // After a failed write: the cache flushed, the write's error text kept.
  bool FailKeepingText();

  uint16_t TrackStatus();
  uint16_t WriteTrackIms(uint8_t kind, uint8_t mode, bool trackPage);
  uint16_t WriteTrackPanasonic(uint8_t kind, uint8_t mode);
  uint16_t FailWith(const std::string& text);

  const ecommand::ECommandModel* model_;
  // Write_1 of the IMS units swaps the samples of 2352-byte blocks written
  // at or after this address: 0 after each WriteTrack, the first audio
  // track's start in disc-at-once.
  int32_t swapFrom_ = 0;
  // The lead-out the unit asked for in the last PrepareDAO, written by EndDAO.
  int32_t leadOutBlocks_ = 0;
};

}  // namespace devlib
