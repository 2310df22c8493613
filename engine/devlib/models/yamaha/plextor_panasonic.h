#pragma once

// The Plextor SCSI recorders and the Panasonic 7502: page 05 with MODE
// SENSE(10) and MODE SELECT(10) (the unit answers behind a block
// descriptor), WRITE(10), disc-at-once by the cue sheet of the Yamaha units
// with the first pregap written by the host, and a close with the immediate
// bit followed by polling. The Plextor units tell their speed in page 2A,
// the 7502 in its vendor page 20h.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/devlib/models/yamaha/scsi_cue_recorder.h"

namespace devlib {

// What sets one unit of these apart in the shared bodies.
struct Page05Habits {
  std::string_view className;
  const int32_t* speeds;
  // The length byte of the unit's page 05: 0x32 or 0x36.
  uint8_t pageLength;
  // The Plextor units are given ten seconds after the disc-at-once page.
  bool settleBeforeCueSheet;
  // The Plextor units report the first pregap's start on a blank disc.
  bool blankAddressIsPregap;
  bool flushTwice;
  // The Plextor units set an audio track's session format on track 1 only.
  bool audioFormatOnTrackOneOnly;
  // Only the Plextor 8220 traces the speeds it reads and sets.
  bool tracesSpeeds;
};

class ScsiPage05Recorder : public ScsiCueRecorder {
 public:
  ScsiPage05Recorder(zelk::AspiManager& manager, const Page05Habits& habits);

  uint16_t SetConfig(const CwConfig& config, int flag) override;
  int32_t FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) override {
    return NextWritableAddress(true, habits_->blankAddressIsPregap);
  }
  uint16_t Write_1(uint32_t lba, uint32_t count, uint8_t lastBlock, uint16_t blockSize) override;
  uint16_t WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t option1, uint8_t option2,
                      uint32_t length, int32_t nextWritable, uint8_t lastTrack) override;
  uint16_t Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) override;
  uint16_t Fixation(uint8_t, uint8_t, int32_t, int32_t) override {
    return CloseImmediatelyAndWait();
  }
  bool PrepareDAO(CwLayout& layout, uint8_t flag) override;
  bool EndDAO(CwLayout& layout) override;

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  // The speed code of the speed the unit reports, or `current` where it
  // reports none.
  virtual uint16_t UnitSpeedCode(uint16_t current) = 0;
  // The current write speed of page 2A as a factor; none when it cannot be
  // read.
  std::optional<uint32_t> CurrentWriteFactor();

 private:
  // A fresh page 05 behind a zero header in the transfer buffer.
  uint32_t FreshPage(uint8_t writeType, bool testWrite);
  // Page 05 alone, read as GetConfig reads it, without its speed readings.
  TestWriteAnswer AskTestWrite() override;

  const Page05Habits* habits_;
};

class Dev_Plextor8220 : public ScsiPage05Recorder {
 public:
  explicit Dev_Plextor8220(zelk::AspiManager& manager);

  bool CanEraseDisc() override { return ReturnTrue(); }
  bool CapabilityFlag51() override { return ReturnFalse(); }
  bool EraseDisc() override;
  bool EraseLastSession() override;

 protected:
  uint16_t UnitSpeedCode(uint16_t current) override;
};

class Dev_Plextor412 : public ScsiPage05Recorder {
 public:
  explicit Dev_Plextor412(zelk::AspiManager& manager);

 protected:
  uint16_t UnitSpeedCode(uint16_t current) override;
};

class Dev_Panasonic7502 : public ScsiPage05Recorder {
 public:
  explicit Dev_Panasonic7502(zelk::AspiManager& manager);

 protected:
  uint16_t UnitSpeedCode(uint16_t current) override;
};

// The speed code a Plextor unit's current write speed in page 2A stands
// for, as a multiple of 176 kB/s; `current` where a 412 reads 0.
uint16_t Plextor8220SpeedCode(uint32_t factor);
uint16_t Plextor412SpeedCode(uint32_t factor, uint16_t current);

}  // namespace devlib
