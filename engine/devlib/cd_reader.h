#pragma once

// The operations of a unit that reads CDs: table of contents, sessions, track
// records, sector and CD-DA reads, volume label, block size, disc layout and
// the tray. Never built by itself; the recorder classes inherit these bodies
// where they do not replace them.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "engine/devlib/cw_layout.h"
#include "engine/devlib/scsi_target.h"

namespace devlib {

// Receives a percentage while a long operation runs.
using PercentCallback = std::function<void(int)>;

class CdReader : public ScsiTarget {
 public:
  explicit CdReader(zelk::AspiManager& manager) : ScsiTarget(manager) {}

  // Zero-terminated list of speed factors, valid as long as the object.
  virtual const int32_t* GetWriteSpeeds();
  virtual int32_t GetMaxReadSpeed() { return 0; }
  virtual bool SetSpeed(uint16_t factor) { return SetCdSpeed(factor); }
  virtual bool CanWrite() { return false; }
  virtual bool CapabilityFlag24() { return false; }
  virtual bool IsReady() { return TestUnitReady() == kStatusOk; }
  virtual bool SetBlockSize(uint16_t size);
  virtual uint8_t GetTrackCount();
  virtual uint8_t GetSessionCount();
  virtual bool ReadVolumeLabel(uint32_t sessionStart, uint8_t& cdiBridge, char* text,
                               size_t capacity);
  virtual bool ReadDiscLayout(CwLayout& layout, const PercentCallback& progress);
  // audio is always set; data is set to 1 for a data track and left alone for
  // an audio track.
  virtual bool GetTrackInfo(uint8_t track, uint32_t& start, uint32_t& length, uint8_t& audio,
                            uint8_t& data);
  virtual bool ReadSessionTable(CwLayout&) { return true; }
  virtual uint16_t ReadSectors(uint32_t lba, uint16_t count, uint16_t blockSize);
  virtual uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused);
  virtual uint32_t GetFreeBlocks() { return 0; }
  virtual uint32_t GetCapacity() { return 330000; }
  // The first track number of the last session; lba gets its start.
  virtual uint8_t GetLastSessionStart(uint32_t& lba);
  virtual bool CanLoadTray() { return false; }
  virtual bool AllowMediumRemoval(bool allow);
  virtual uint16_t Eject();
  virtual uint16_t Load();
  virtual void ProbeTrayLoad() {}

  // The write speed factor the unit was last told to write at (99: its
  // fastest), whatever factor was asked for: several families send another
  // factor than the one chosen (1x as 2x). 0 since ForgetSpeedSent.
  uint16_t SpeedSent() const { return speedSent_; }
  // The factor the data goes out at once the speed is set: the one sent
  // last, unless the class tells the unit another before each track.
  virtual uint16_t DataSpeedFactor() const { return speedSent_; }
  void ForgetSpeedSent() { speedSent_ = 0; }
  // For the bodies that tell the unit a write speed: after the unit took it.
  void NoteSpeedSent(uint16_t factor) { speedSent_ = factor; }

 protected:
  // SET CD SPEED with 177 kB/s per factor for both speeds; 99, and any
  // factor beyond what the field holds, asks for the unit's maximum. Shared
  // by the ATAPI recorders and many model classes.
  bool SetCdSpeed(uint16_t factor);
  // False, with an error text, for factor 0: it names no speed, and a unit
  // sent 0 kB/s picks whatever it likes.
  bool SpeedGiven(uint16_t factor);
  // READ(10) of count blocks of blockSize bytes; a recovered error counts as
  // success.
  uint16_t ReadBlocks10(uint32_t lba, uint16_t count, uint16_t blockSize);
  // Swaps the two bytes of every 16-bit sample of count CD-DA blocks in the
  // transfer buffer.
  void SwapSampleBytes(uint32_t count);
  // The descriptor of `track` in a format-0 READ TOC answer, provided the
  // answer also holds the descriptor behind it, whose start ends the track;
  // null otherwise. Only the bytes the table's own length covers count.
  static const uint8_t* TrackDescriptor(std::span<const uint8_t> answer, uint8_t track);
  // A failure whose sense key is a recovered error is the data all the same.
  uint16_t ToleratingRecovered(uint16_t status);
  // The CD-DA reads that a reader's opcode selects: none at all, READ(6),
  // and the 12-byte form with the block count in bytes 6 to 9. Count blocks
  // of 2352 bytes each; recovered errors count as success.
  uint16_t CddaNotSupported();
  uint16_t ReadCdda6(uint32_t lba, uint16_t count);
  uint16_t ReadCdda12(uint8_t opcode, uint32_t lba, uint16_t count);

  uint8_t userBreak_ = 0;
  uint8_t readerCddaOpcode_ = 0;
  uint8_t readerSwapBytes_ = 0;

 private:
  uint16_t speedSent_ = 0;
};

}  // namespace devlib
