// The mode pages a recorder keeps: 01 (read/write error recovery), 05 (write
// parameters, held byte for byte as the host selected them) and 2A
// (capabilities and speeds, read only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/emu/sense.h"
#include "platform/emu/unit_config.h"

namespace emu {

enum WriteType : uint8_t { kPacket = 0, kTrackAtOnce = 1, kSessionAtOnce = 2, kRaw = 3 };

enum class PageControl : uint8_t { Current = 0, Changeable = 1, Default = 2, Saved = 3 };

class ModePages {
 public:
  explicit ModePages(const UnitConfig& config);

  static constexpr uint8_t kCodes[] = {0x01, 0x05, 0x2A};
  bool Has(uint8_t code) const;
  // The page as MODE SENSE returns it; saveable pages carry the PS bit.
  std::vector<uint8_t> Get(uint8_t code, PageControl pc) const;

  // Takes one page from a MODE SELECT list. `available` counts the bytes of
  // the list from the page on; `consumed` receives the page's size. A page the
  // unit would refuse leaves everything unchanged and explains itself.
  bool Select(const uint8_t* page, size_t available, size_t* consumed, Sense* sense,
              std::string* why);

  // Page 05 as the write commands read it.
  uint8_t writeType() const { return p05_[2] & 0x0F; }
  bool testWrite() const { return p05_[2] & 0x10; }
  bool bufferUnderrunFree() const { return p05_[2] & 0x40; }
  uint8_t multiSession() const { return p05_[3] >> 6; }
  // Closing a session finalizes the disc unless the field is 11b: 00b and
  // 01b (B0 pointer FF:FF:FF) both allow no next session.
  bool finalizesOnClose() const { return multiSession() != 3; }
  uint8_t trackMode() const { return p05_[3] & 0x0F; }
  uint8_t dataBlockType() const { return p05_[4] & 0x0F; }
  uint8_t sessionFormat() const { return p05_[8]; }
  // The four subheader bytes the drive puts into mode 2 blocks it is sent
  // without one.
  const uint8_t* subheader() const { return &p05_[48]; }
  // Bytes per block of a data block type; 0 for a reserved one.
  static uint32_t BlockSize(uint8_t dataBlockType);

  // The drive's chosen speeds, in kB/s, as SET CD SPEED leaves them.
  void SetSpeeds(uint16_t readKbps, uint16_t writeKbps);
  uint16_t writeKbps() const;
  uint16_t readKbps() const;

 private:
  bool CheckWriteParameters(const std::vector<uint8_t>& page, std::string* why) const;
  const std::vector<uint8_t>& Current(uint8_t code) const;
  std::vector<uint8_t>& Current(uint8_t code);
  std::vector<uint8_t> Mask(uint8_t code) const;
  std::vector<uint8_t> Defaults(uint8_t code) const;

  const UnitConfig* config_;
  std::vector<uint8_t> p01_, p05_, p2a_;
};

}  // namespace emu
