#pragma once

// The bodies of the JVC and TEAC recorders, each once; a class of the family
// is this recorder with its row of variants (jvc_teac_models.h).
//
// Track-at-once: WriteTrack announces the track's pregap, its first block
// and the rest of it with the two run-out blocks, enters the track in the
// object's own table of contents and writes the pregap as silence; Flush
// ends the track; Fixation completes the table with A0, A1 and A2, sends it
// and closes the session. Disc-at-once: PrepareDAO announces every area of
// the session, sends the table and writes the silence before block 0;
// EndDAO ends the session.

#include <cstddef>
#include <cstdint>

#include "engine/devlib/models/jvc_teac/jvc_teac_models.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

// The table of contents the object keeps: a three-byte header (always sent
// as zeros), then five-byte entries of CTL/ADR, POINT, minute, second and
// frame, all in BCD but the CTL/ADR byte.
inline constexpr size_t kJvcTeacTocBytes = 1000;
inline constexpr size_t kJvcTeacTocHeader = 3;
inline constexpr size_t kJvcTeacTocEntry = 5;
// A session's table holds its tracks and the three points A0, A1 and A2.
inline constexpr int kJvcTeacTocMaxTracks = 196;

class JvcTeacRecorder : public ScsiDevice {
 public:
  JvcTeacRecorder(zelk::AspiManager& manager, const JvcTeacModel& model);

  const JvcTeacModel& Model() const { return *model_; }

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override { return model_->maxReadSpeed; }
  bool CapabilityFlag46() override { return false; }
  bool CapabilityFlag47() override { return true; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;
  bool CanEraseDisc() override { return model_->erases || ScsiDevice::CanEraseDisc(); }
  bool CapabilityFlag51() override {
    return model_->erases ? false : ScsiDevice::CapabilityFlag51();
  }
  bool EraseDisc() override;
  uint16_t SelectTrack(uint8_t track) override;
  int32_t FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  bool VerifyTrack() override { return true; }
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t Flush(uint8_t first, uint8_t second, uint8_t track, uint32_t address, uint8_t kind,
                 uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool SupportsDAO() override { return true; }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t GetDataBlockSize() override { return 2352; }
  uint16_t GetMode2BlockSize() override { return 2352; }
  uint16_t ResetWriteState() override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t flag) override;
  uint32_t GetFreeBlocks() override;
  uint32_t GetCapacity() override;
  uint8_t GetLastSessionStart(uint32_t& lba) override;
  uint16_t Load() override;

  // B3: the next SetSubcode applies to `count` blocks from `address`.
  bool SetLimits(int32_t address, int32_t count);
  // C2 with four bytes: P flag, CTL/ADR, track and index of the area the
  // last SetLimits named.
  bool SetSubcode(uint8_t p, uint8_t qadr, int track, int index);
  // WRITE(10) marked as the last run only when `last` says so.
  uint16_t WriteBlocksLast(int32_t lba, int32_t count, uint8_t last, int32_t blockSize);

  const uint8_t* TocTable() const { return toc_; }
  int16_t TrackCounter() const { return trackCounter_; }
  int32_t NextTrackAddress() const { return nextTrackAddress_; }
  int32_t RememberedAddress() const { return rememberedAddress_; }
  uint16_t RememberedPause() const { return rememberedPause_; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  bool KeepsChosenSpeed() const override { return true; }
  // ED with its three-byte parameter list (the TEAC classes offer it).
  bool SendVendorCommandED();

 private:
  // The vendor mode data the class reads: its length and where it keeps the
  // test-write bit, the data form and the speed code.
  struct ImageLayout {
    uint8_t length;
    size_t testWrite;
    size_t dataForm;
    size_t speed;
  };
  ImageLayout Image() const;
  // The factor a speed code of the unit's mode data stands for, as GetConfig
  // reads it; and the status of the list that carried it, the factor noted
  // as the one the unit was told when it took the list.
  uint16_t FactorOfUnitCode(uint8_t code) const;
  uint16_t SpeedListSent(uint16_t status, uint8_t code);
  bool IsTeacImage() const {
    return model_->getConfig == JvcTeacGetBody::GT || model_->getConfig == JvcTeacGetBody::GT55;
  }
  // Entry `number` (counting from 1) of the table.
  uint8_t* TocEntry(int number) {
    return toc_ + kJvcTeacTocHeader + kJvcTeacTocEntry * (number - 1);
  }
  void SetTocEntry(int number, uint8_t control, uint8_t point, int32_t lba);
  // C2 with the header and `tracks` entries plus A0, A1 and A2.
  uint16_t SendToc(int tracks);
  // The header, and A0 and A1 behind `tracks` entries (A2 is the caller's).
  void CompleteToc(int tracks, uint8_t control, uint8_t firstPoint, uint8_t lastTrack);
  uint16_t ModeSelect6(uint8_t pageFormat, uint8_t length);
  // The speed, test-write and data-form settings in the model's lists; the
  // status of the last list sent.
  uint16_t SendConfig(const CwConfig& config);
  // The test-write bit of the mode data read back, as GetConfig reads it.
  TestWriteAnswer AskTestWrite() override { return TestWriteFromConfig(); }
  uint16_t Vendor12(uint8_t opcode, uint8_t byte1, uint8_t byte5);
  // WRITE(10) of `count` blocks; a run the unit did not take because it is
  // still writing its buffer goes again.
  uint16_t SendWrite(int32_t lba, int32_t count, bool last, int32_t blockSize);
  // TEST UNIT READY every `stepSeconds` until the unit is ready, for at most
  // kJvcTeacReadyMinutes; false, with an error text, after that.
  bool WaitUntilReady(uint32_t stepSeconds);
  // Silent blocks of 2352 bytes, in runs of `run`, through Write_1.
  bool WriteSilence(int32_t first, int32_t blocks, int32_t run, bool lastRunMarked);
  // The raw table of contents (control byte 80h) into the transfer buffer;
  // the bytes of it that arrived.
  std::span<const uint8_t> ReadRawToc();
  uint16_t FlushTrack(uint32_t address);

  const JvcTeacModel* model_;
  uint8_t toc_[kJvcTeacTocBytes] = {};
  int16_t trackCounter_ = 0;
  int32_t endAddress_ = 0;
  int32_t nextTrackAddress_ = 0;
  // A disc-at-once session whose areas and table the unit took; its
  // post-gap follows only a program area written to its end.
  bool discAtOnce_ = false;
  int32_t writtenTo_ = 0;
};

// How long the family's TEST UNIT READY loops ask before they give up.
inline constexpr uint32_t kJvcTeacReadyMinutes = 15;

}  // namespace devlib
