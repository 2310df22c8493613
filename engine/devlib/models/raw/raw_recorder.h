#pragma once

// The bodies of the raw disc-at-once recorders, each once. These units take
// no cue sheet: disc-at-once puts them into raw writing (2352 bytes of audio
// and 16 of P-Q sub-channel a block) and the host writes the whole session,
// the lead-in with the table of contents, the pregaps, the post-gap and the
// lead-out. Track-at-once works as on the generic recorder. Most classes
// build on the generic recorder, the HP units on the Delta units.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/devlib/models/raw/raw_models.h"
#include "engine/devlib/models/raw/raw_subcode.h"

namespace devlib {

template <class Base>
class RawDaoRecorder : public Base {
 public:
  RawDaoRecorder(zelk::AspiManager& manager, const RawModel& model);

  const RawModel& Model() const { return *model_; }

  const int32_t* GetWriteSpeeds() override { return this->RegistryWriteSpeedsOr(model_->speeds); }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  bool CanEraseDisc() override { return model_->erases; }
  bool CapabilityFlag51() override { return false; }
  bool EraseDisc() override;
  bool EraseLastSession() override;
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t sessionFormatFlag, uint8_t option1,
                      uint8_t option2, uint32_t length, int32_t nextWritable,
                      uint8_t lastTrack) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool SupportsDAO() override { return true; }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override { return model_->dataBlockSize; }
  uint16_t GetMode2BlockSize() override { return model_->mode2BlockSize; }

  // The table of contents the last PrepareDAO built: the tracks, then A0,
  // A1 and A2.
  const std::vector<PqRecord>& TocEntries() const { return toc_; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;

 private:
  std::string Name() const { return std::string(model_->className); }
  // A fresh page 05 of 50 bytes behind an eight-byte zero header.
  void FreshPage(uint8_t writeType, bool testWrite);
  uint16_t SendFreshPage(bool twelveBytes);
  uint16_t CloseSession(bool immediate, bool twelveBytes, uint8_t track);
  // WRITE(10) of `count` blocks of `blockBytes` from the transfer buffer; a
  // run the unit did not take because it is still writing goes again.
  uint16_t SendWrite(int32_t lba, uint32_t count, uint32_t blockBytes);
  // Silent blocks with the records `recordOf` gives, in runs of `run`.
  template <class RecordOf>
  bool WriteSilence(int32_t first, int32_t blocks, int32_t run, RecordOf recordOf, bool traceTimes);
  bool ReadDiscInformation(uint32_t length);
  bool Diagnose();
  void BuildToc(long leadOut);
  // The program area: the caller's blocks with their records behind them.
  uint16_t WriteProgram(int32_t lba, uint32_t count, uint16_t blockSize);
  // Flushes what the unit holds and keeps the error text of the failed write.
  bool FailKeepingText();

  const RawModel* model_;
  bool discAtOnce_ = false;
  PqRecord current_{};
  CwLayout layout_;
  CwConfig config_{};
  std::vector<PqRecord> toc_;
  // Where the program area's next block goes; the post-gap and lead-out
  // follow only a program area written to its end.
  int32_t programNext_ = 0;
  // The caller's audio while the transfer buffer is rebuilt around it; each
  // object its own, so two units never share it.
  std::vector<uint8_t> staging_;
};

extern template class RawDaoRecorder<Dev_ATAPIRecorder>;
extern template class RawDaoRecorder<Dev_Delta>;

}  // namespace devlib
