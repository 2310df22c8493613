#pragma once

// The plain MMC dialect of ATAPI CD-ROM units: speeds and configuration from
// the capabilities page 2A, reads through READ CD, sessions from the full
// table of contents, and the tray in the twelve-byte START STOP UNIT form
// these units expect. The generic ATAPI recorder and nearly every ATAPI model
// class build on it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/devlib/models/reported_write_speeds.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

class Dev_ATAPIROM : public ScsiDevice {
 public:
  explicit Dev_ATAPIROM(zelk::AspiManager& manager) : ScsiDevice(manager) {}

  const int32_t* GetWriteSpeeds() override;
  int32_t GetMaxReadSpeed() override;
  bool SetSpeed(uint16_t factor) override;
  bool ReadSessionTable(CwLayout& layout) override;
  uint16_t ReadSectors(uint32_t lba, uint16_t count, uint16_t blockSize) override;
  uint16_t ReadCDDA(uint32_t lba, uint16_t count, uint32_t unused) override;
  bool CanLoadTray() override;
  uint16_t Eject() override;
  uint16_t Load() override;
  void ProbeTrayLoad() override;
  bool CapabilityFlag46() override { return false; }
  bool CapabilityFlag47() override { return false; }
  uint16_t SetConfig(const CwConfig& config, int flag) override;

  // The mode page `pageCode` as MODE SENSE(10) returns it, inside the
  // transfer buffer (valid until the next command), or null. The whole page
  // lies within the bytes the unit answered.
  virtual const uint8_t* ModeSensePage(uint8_t pageCode);

  uint16_t CurrentBlockSize() const { return blockSize_; }
  bool TrayLoads() const { return trayLoad_ != 0; }

 protected:
  uint16_t ReadConfig(int which, CwConfig& config) override;
  // A 16-bit field of a mode page, or 0 when it lies beyond the page length
  // the unit gave.
  static uint32_t PageField16(const uint8_t* page, size_t offset);
  // The medium fields of a configuration from the mode header's medium type.
  static void MediumFieldsFromType(uint8_t mediumType, CwConfig& config);
  // A speed field of page 2A as a multiple of 176 kB/s; nothing when the page
  // cannot be had.
  std::optional<uint32_t> CapabilitySpeed(size_t offset);
  // The speed list for the maximum speed at `offset` of page 2A; empty when
  // the page cannot be had.
  const int32_t* SpeedListFromCapabilities(size_t offset);
  // The speed list for a maximum speed of `quotient` times 176 kB/s: {1},
  // {1, 2} and {1, 2, 4} for 1, 2 and 4, and {1, 2, 4, 6} for any other.
  const int32_t* SpeedListUpTo(uint32_t quotient);
  // `speeds` as the object's speed list, as many as it holds.
  const int32_t* OfferSpeeds(std::span<const int32_t> speeds);

  uint16_t blockSize_ = 2048;
  uint8_t trayLoad_ = 0;

 private:
  // Zero-terminated; room for every speed a unit can report.
  std::array<int32_t, kMostReportedSpeeds + 1> speeds_{};
};

inline constexpr uint8_t kCapabilitiesPage = 0x2A;
inline constexpr uint8_t kWriteParametersPage = 0x05;

}  // namespace devlib
