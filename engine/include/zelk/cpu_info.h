// The processor as GetCpuInfo describes it to the client, which derives its
// automatic write speed from the clock.
#pragma once

#include <cstdint>

namespace zelk {

struct CpuInfoRecord {
  uint32_t features;  // always 0
  uint32_t mhz;       // 0 when the clock cannot be measured
  // Bits 8 to 11, 4 to 7 and 0 to 3 of the processor signature; 0 without CPUID.
  uint32_t family;
  uint32_t model;
  uint32_t stepping;
  char vendor[13];  // the 12-character vendor text and a NUL; empty without CPUID
};

}  // namespace zelk
