#pragma once

// Which recorder class drives a unit: a driver number from the unit's own
// inquiry text or from a driver name that a per-drive setting forces.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace devlib {

// "No match" differs between the two users of the table: the engine's manager
// says -1, the device library keeps 999 in the device object.
constexpr int kEngineNoDriver = -1;
constexpr int kDeviceNoDriver = 999;

enum class InquiryField : std::uint8_t {
  kVendorProduct,  // the 24 characters of vendor and product (trimmed for CD units)
  kProduct,        // the same text from its ninth character
};

struct InquiryRow {
  InquiryField field;
  std::string_view text;
  // Characters compared. Shorter than the text: the rest is never compared.
  // Longer: the text's end must be the field's end.
  std::uint8_t compareLength;
  std::int16_t driver;
};

struct DriverName {
  std::string_view name;
  std::int16_t driver;
};

std::span<const InquiryRow> InquiryRows();
std::span<const DriverName> DriverNames();

// Both searches read the whole list and let the last match decide, so a later,
// more specific row overrides an earlier, broader one. Texts are C texts: a NUL
// ends them. Return kEngineNoDriver when nothing matches.
int DriverIdFromName(std::string_view value);
int DriverIdFromInquiry(std::string_view vendorAndProduct);

// The device library's form of a search result.
constexpr int DeviceDriverNumber(int engineResult) {
  return engineResult == kEngineNoDriver ? kDeviceNoDriver : engineResult;
}

// Vendor and product (inquiry bytes 8 to 31) of what a unit actually returned,
// cut at a NUL; for write-once and CD-ROM units (byte 0 of 4 or 5) without its
// trailing blanks. Short answers give a short text, never bytes beyond them.
std::string InquiryVendorProduct(std::span<const std::uint8_t> received);

}  // namespace devlib
