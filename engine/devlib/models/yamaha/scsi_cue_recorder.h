#pragma once

// What the SCSI recorders of the Yamaha, Plextor and Panasonic 7502 classes
// share: SET CD SPEED with the factor the user chose, READ CD for audio,
// the free blocks from the disc information, the next writable address
// from the invisible track, the disc-at-once cue sheet with what follows it,
// the immediate close that polls the unit until it is ready, and the two
// operations of their own that nothing calls (reserving a track, raw
// writing). Each class of the three groups builds on it and keeps its own
// configuration pages.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/devlib/models/cue/cue_sheet.h"
#include "engine/devlib/models/shared_bodies.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

// How long a wait on one of these units (the close, the end of a
// disc-at-once session) may take before the write gives up.
inline constexpr uint32_t kScsiReadyMinutes = 10;

class ScsiCueRecorder : public ScsiDevice {
 public:
  // `traceName` begins the traces of the bodies that name their class;
  // `speeds` is offered when the registry names none; `readCdFlags` is byte 9
  // of the READ CD that reads audio.
  ScsiCueRecorder(zelk::AspiManager& manager, std::string_view traceName, const int32_t* speeds,
                  uint8_t readCdFlags);

  const int32_t* GetWriteSpeeds() override { return RegistryWriteSpeedsOr(speeds_); }
  // The factor is kept as this object's speed: GetConfig reports it and
  // SetConfig sends it again, whatever the unit's pages show in between.
  bool SetSpeed(uint16_t factor) override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused) override;
  uint32_t GetFreeBlocks() override { return FreeBlocksFromDiscInformation(*this); }
  bool CapabilityFlag47() override { return ReturnTrue(); }
  bool SupportsDAO() override { return ReturnTrue(); }
  uint16_t GetDataBlockSize() override { return 2352; }
  uint16_t GetMode2BlockSize() override { return 2352; }
  // READ TRACK INFORMATION of the track into the selected-track record; a
  // track the medium cannot have (64h) is no failure.
  uint16_t SelectTrack(uint8_t track) override;
  // Each session's tracks from the full TOC's A0h and A1h points; true even
  // when the TOC cannot be read, the layout then unchanged.
  bool ReadSessionTable(CwLayout& layout) override;

  // RESERVE TRACK of `blocks`; true when the unit took it.
  virtual bool ReserveTrack(uint32_t blocks);
  // Raw writing of 2352 bytes of audio and 16 of sub-channel a block, and
  // the three blocks before the first pregap that the unit wants first.
  virtual bool PrepareRawWrite();
  // Every class of the group reads the test-write bit back with its own
  // GetConfig, from page 05 as the unit holds it.
  TestWriteAnswer AskTestWrite() override { return TestWriteFromConfig(); }

  // The speed factor set last (4 until one is).
  uint16_t SpeedFactor() const { return speed_; }

 protected:
  std::string Trace(std::string_view text) const;
  // The factor a configuration's speed code asks for (1x is sent as 2x, as
  // on the units' own tools), set on the unit and kept; 0 or 0xFFFF.
  uint16_t SetSpeedOfCode(uint16_t code);
  // The speed code of the factor set last.
  uint16_t SpeedCode() const { return SpeedCodeOfFactor(speed_); }
  // The next writable address from READ TRACK INFORMATION of the invisible
  // track, after TEST UNIT READY (and READ DISC INFORMATION where
  // `discInformationFirst`, traced with the class name). -1 when the unit is
  // not ready or the question fails; 0 when it is illegal for the medium.
  // Where `blankAsZero` the pregap start a blank disc reports is block 0.
  int32_t NextWritableAddress(bool discInformationFirst, bool blankAsZero);
  // READ DISC INFORMATION of 34 bytes and READ TRACK INFORMATION of the
  // invisible track, each traced where `traced`; the status of the first
  // that failed.
  uint16_t ReadDiscAndTrackInformation(bool traced);
  // MODE SELECT of `length` bytes from the transfer buffer.
  uint16_t ModeSelect6(uint32_t length, bool pageFormat);
  uint16_t ModeSelect10(uint32_t length);
  // SEND CUE SHEET of the layout's sheet in `style`, traced under the name
  // the family's disc-at-once traces.
  bool SendCueSheet(const CwLayout& layout, CueStyle style);
  // Silent blocks from `first`, `run` blocks a Write_1, until `blocks` are
  // written; false at the first write that fails.
  bool WriteSilence(int32_t first, uint32_t blocks, uint32_t run);
  // CLOSE TRACK/SESSION with the immediate bit, then TEST UNIT READY every
  // 20 s until the unit is ready, for at most kScsiReadyMinutes.
  uint16_t CloseImmediatelyAndWait();
  // TEST UNIT READY every `stepSeconds` until it answers; false with an error
  // text when kScsiReadyMinutes pass first.
  bool WaitUntilReady(uint32_t stepSeconds);
  // A block write; one the unit answers "long write in progress" did not
  // take its blocks and goes again, a bounded number of times.
  uint16_t SendWrite(uint8_t cdbLength, const uint8_t* cdb, uint32_t bytes);
  template <size_t N>
  uint16_t SendWrite(const uint8_t (&cdb)[N], uint32_t bytes) {
    return SendWrite(static_cast<uint8_t>(N), cdb, bytes);
  }
  // BLANK of track 1, waited for; true when the unit did it.
  bool BlankTrackOne();
  // Fails an operation with a text of its own.
  uint16_t Fail(const std::string& text);

  uint16_t speed_ = 4;

 private:
  std::string_view traceName_;
  const int32_t* speeds_;
  uint8_t readCdFlags_;
};

// mediumFlags and trackMode of a configuration from the medium type byte of
// a mode header and the byte that holds the block descriptor length.
void ReadMediumFlags(uint8_t mediumType, uint8_t descriptorByte, CwConfig& config);

}  // namespace devlib
