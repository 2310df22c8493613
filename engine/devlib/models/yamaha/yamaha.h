#pragma once

// The Yamaha SCSI recorders and the Ricoh MP6200 built on them. They keep
// their configuration in MODE SENSE(6) and MODE SELECT(6) lists of a mode
// header, one block descriptor and page 05, sent back over what the unit
// returned; they write blocks with WRITE(12) and disc-at-once by cue sheet:
// the unit makes the first pregap when a WRITE without data asks for it, the
// host writes a post-gap of two seconds after the last track, and the unit
// finishes the session by itself. The Ricoh MP6200 writes disc-at-once by
// the vendor track list, lead-in and lead-out written by the host.

#include <cstdint>

#include "engine/devlib/models/yamaha/scsi_cue_recorder.h"

namespace devlib {

class Dev_Yamaha400 : public ScsiCueRecorder {
 public:
  explicit Dev_Yamaha400(zelk::AspiManager& manager);

  uint16_t SetConfig(const CwConfig& config, int flag) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  int32_t FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) override {
    return NextWritableAddress(false, false);
  }
  uint16_t Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) override {
    return SynchronizeCacheOnce(*this);
  }
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  bool CanLoadTray() override;
  uint16_t ReadTOC(uint8_t format, uint8_t track) override;

  // Whether the last disc-at-once preparation of this object asked for a
  // test write.
  bool DaoTestWrite() const { return daoTestWrite_; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  Dev_Yamaha400(zelk::AspiManager& manager, const int32_t* speeds, uint8_t readCdFlags);

  // The unit's mode data (header, block descriptor, page 05) in the transfer
  // buffer, `length` bytes, read by GetConfig into a scratch record; the
  // status of that read.
  uint16_t ReadModeData(CwConfig& scratch, uint32_t length);
  // WriteTrack's page over `length` bytes of mode data: track-at-once in
  // blocks of 2352 bytes with the track's fields, and a pause of 150 frames
  // where `putPause` (otherwise the unit's own pause goes back).
  uint16_t SendTrackPage(uint8_t kind, uint8_t mode, uint8_t track, uint32_t length, bool putPause);
  // Fixation: the page over `length` bytes of mode data with the
  // next-session bits by `multisession`, keeping `keptModeBits` of the track
  // mode byte otherwise, then CLOSE TRACK/SESSION unless a test write that
  // the class leaves open.
  uint16_t CloseWithPage(int32_t multisession, uint8_t keptModeBits, uint32_t length,
                         bool pageFormat, bool keepHeader);
  // The cue sheet's form: the host writes a post-gap, or the unit ends the
  // session right after the last track.
  virtual CueStyle DaoCueStyle() const { return CueStyle::PostGap; }
  // Whether a simulated disc is closed too.
  virtual bool ClosesSimulation() const { return false; }

 private:
  // WriteTrack's list over the mode data: the track's block length, data
  // block type, track mode and session format.
  void PutTrackFields(uint8_t kind, uint8_t mode, uint8_t track);

  bool daoTestWrite_ = false;
};

class Dev_YamahaCDR200 : public Dev_Yamaha400 {
 public:
  explicit Dev_YamahaCDR200(zelk::AspiManager& manager);

 protected:
  bool ClosesSimulation() const override { return true; }
};

class Dev_YamahaCRW4260 : public Dev_Yamaha400 {
 public:
  explicit Dev_YamahaCRW4260(zelk::AspiManager& manager) : Dev_Yamaha400(manager) {}

  bool CanLoadTray() override { return ReturnTrue(); }
  bool CanEraseDisc() override { return ReturnTrue(); }
  bool CapabilityFlag51() override { return ReturnFalse(); }
  bool EraseDisc() override;
  bool EraseLastSession() override;
  bool EraseTrack() override;

 protected:
  Dev_YamahaCRW4260(zelk::AspiManager& manager, uint8_t readCdFlags);
};

class Dev_Yamaha4416 : public Dev_YamahaCRW4260 {
 public:
  explicit Dev_Yamaha4416(zelk::AspiManager& manager);

  // The unit closes the session by itself after the last track; the end
  // waits until the disc information shows the disc written.
  bool EndDAO(CwLayout& layout) override;

 protected:
  CueStyle DaoCueStyle() const override { return CueStyle::UnitPregap; }
};

class Dev_RicohMP6200 : public Dev_Yamaha400 {
 public:
  explicit Dev_RicohMP6200(zelk::AspiManager& manager);

  uint16_t SetConfig(const CwConfig& config, int flag) override;
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) override {
    return Dev_Yamaha400::Write_1(lba, count, 1, blockSize);
  }
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) override;
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t) override {
    return ReadCdda12(0xD8, lba, count);
  }
  uint32_t GetFreeBlocks() override;
  bool CanLoadTray() override { return ReturnTrue(); }
  bool CapabilityFlag47() override { return ReturnFalse(); }
  bool CanEraseDisc() override { return ReturnTrue(); }
  bool EraseDisc() override;
  bool EraseLastSession() override;
  bool EraseTrack() override;

  int32_t LeadOutBlocks() const { return leadOutBlocks_; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;

 private:
  bool FailKeepingText();

  // The lead-out the unit asked for in the last PrepareDAO, written by EndDAO.
  int32_t leadOutBlocks_ = 0;
};

}  // namespace devlib
