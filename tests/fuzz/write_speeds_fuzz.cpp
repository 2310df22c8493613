// A capabilities page as a unit answers it, whatever its bytes: the speeds
// read from it stay in bounds, rise, fit the speed list, and are speeds a CD
// is written at.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/devlib/models/reported_write_speeds.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::int32_t> speeds =
      devlib::ReportedWriteSpeeds(std::span<const std::uint8_t>(data, size));
  if (speeds.size() > devlib::kMostReportedSpeeds) {
    __builtin_trap();
  }
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    if (speeds[i] < 1 || speeds[i] >= 99 || (i > 0 && speeds[i] <= speeds[i - 1])) {
      __builtin_trap();
    }
  }
  return 0;
}
