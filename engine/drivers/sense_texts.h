// Readable names of SCSI sense data: the sense keys and the additional sense
// codes (ASC and qualifier) that a unit reports with a failed command.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace drivers {

struct AscAscqRow {
  uint8_t asc;
  uint8_t ascq;
  std::string_view text;
};

// "UNKNOWN" for reserved and vendor-specific keys.
std::string_view SenseKeyText(uint32_t key);

// "UNKNOWN" for every pair outside the assignment list, vendor-specific codes
// and the parameterised ranges (40/NN, 4D/NN, 70/NN) included.
std::string_view AscAscqText(uint32_t asc, uint32_t ascq);

// The assignment list, sorted by ASC and then qualifier.
std::span<const AscAscqRow> AscAscqRows();

}  // namespace drivers
