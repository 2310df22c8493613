#include "engine/devlib/models/reported_write_speeds.h"

#include <algorithm>
#include <iterator>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/cw_config.h"

namespace devlib {
namespace {

// Fields of page 2A.
constexpr size_t kMaxWriteSpeedField = 18;
constexpr size_t kDescriptorCountField = 30;
constexpr size_t kFirstDescriptor = 32;
constexpr size_t kDescriptorBytes = 4;
constexpr size_t kDescriptorSpeedField = 2;

// A factor is nominally 176.4 kB/s, and units round their figures each in
// their own way (8x as 1411 or 1412, 4x as 706 or 700): the nearest factor
// is the one meant.
// Factor 99 asks a unit for its fastest speed, and no CD turns anywhere near
// that fast: from there on a figure is no CD write speed.
constexpr int32_t kFastestAsk = 99;
// The speeds that units reporting only their maximum write at below it: the
// grades CD-R discs are made for.
constexpr int32_t kStandardFactors[] = {1, 2, 4, 8, 12, 16, 24, 32, 40, 48};

// The factor of a speed in kB/s; 0 when it is none a CD is written at.
int32_t WriteFactor(uint32_t kbps) {
  const auto factor = static_cast<int32_t>((kbps + kKbpsPerFactor / 2) / kKbpsPerFactor);
  return factor < kFastestAsk ? factor : 0;
}

std::vector<int32_t> DescriptorSpeeds(std::span<const uint8_t> page) {
  std::vector<int32_t> factors;
  const size_t stated = GetBE16At(page, kDescriptorCountField).value_or(0);
  for (size_t i = 0; i < stated && i < kMostReportedSpeeds; ++i) {
    const auto kbps =
        GetBE16At(page, kFirstDescriptor + i * kDescriptorBytes + kDescriptorSpeedField);
    if (!kbps) {
      break;
    }
    if (const int32_t factor = WriteFactor(*kbps); factor != 0) {
      factors.push_back(factor);
    }
  }
  // Units list their descriptors fastest first, and some list a speed once
  // for each way of turning the disc.
  std::sort(factors.begin(), factors.end());
  factors.erase(std::unique(factors.begin(), factors.end()), factors.end());
  return factors;
}

}  // namespace

std::vector<int32_t> ReportedWriteSpeeds(std::span<const uint8_t> page) {
  if (page.size() >= 2) {
    page = page.first(std::min<size_t>(page.size(), page[1] + 2u));
  }
  std::vector<int32_t> factors = DescriptorSpeeds(page);
  if (!factors.empty()) {
    return factors;
  }
  const int32_t fastest = WriteFactor(GetBE16At(page, kMaxWriteSpeedField).value_or(0));
  if (fastest == 0) {
    return factors;
  }
  std::copy_if(std::begin(kStandardFactors), std::end(kStandardFactors),
               std::back_inserter(factors), [fastest](int32_t f) { return f < fastest; });
  factors.push_back(fastest);
  return factors;
}

uint16_t SpeedFactor(SpeedTable table, uint16_t code, uint16_t chosen) {
  const uint16_t slowest = table == SpeedTable::Generic ? 4 : 6;
  if (code == kSpeedUnknown)
    return chosen != 0 ? chosen : slowest;
  if (code == kSpeedSingle)
    return table == SpeedTable::WithSingle ? 1 : 2;
  if (code == kSpeedDouble)
    return 2;
  if (code == kSpeedQuad)
    return 4;
  if (code % 2 != 0 || code > 40)
    return code;
  const uint16_t lowest = table == SpeedTable::Generic ? 6 : 8;
  if (code < lowest)
    return slowest;
  if (table == SpeedTable::Without14And16 && (code == 14 || code == 16))
    return slowest;
  return code;
}

}  // namespace devlib
