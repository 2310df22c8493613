// Signed 16-bit PCM samples in a byte buffer, at any alignment.
#pragma once

#include <cstdint>
#include <cstring>

namespace tesmond {

inline int32_t LoadSample16(const uint8_t* p) {
  int16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Keeps the low 16 bits of v.
inline void StoreSample16(uint8_t* p, int32_t v) {
  const int16_t s = static_cast<int16_t>(v);
  std::memcpy(p, &s, sizeof s);
}

}  // namespace tesmond
