// Big-endian fields, block addresses and the minute/second/frame form of a
// CD address, as every answer and parameter list of the drive carries them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

constexpr int32_t kFramesPerSecond = 75;
constexpr int32_t kFramesPerMinute = 60 * kFramesPerSecond;
// Absolute time 00:02:00 is block 0; the lead-in lies at 90:00:00 and above,
// which wraps to the negative addresses just before the program area.
constexpr int32_t kMsfOffset = 150;
constexpr int32_t kLeadInWrap = 450150;

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] << 8 | p[1]);
}
inline uint32_t Get24(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | p[3];
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void Put24(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 16);
  Put16(p + 1, v);
}
inline void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v >> 16);
  Put16(p + 2, v);
}

struct Msf {
  int minute = 0;
  int second = 0;
  int frame = 0;
  friend bool operator==(const Msf&, const Msf&) = default;
};

inline int32_t MsfToLba(const Msf& t) {
  const int32_t frames = t.minute * kFramesPerMinute + t.second * kFramesPerSecond + t.frame;
  return t.minute >= 90 ? frames - kLeadInWrap : frames - kMsfOffset;
}

inline Msf LbaToMsf(int32_t lba) {
  const int32_t frames = lba >= -kMsfOffset ? lba + kMsfOffset : lba + kLeadInWrap;
  return {frames / kFramesPerMinute, frames / kFramesPerSecond % 60, frames % kFramesPerSecond};
}

// A cue sheet or sub-channel time counted from absolute 00:00:00.
inline int32_t FramesOf(const Msf& t) {
  return t.minute * kFramesPerMinute + t.second * kFramesPerSecond + t.frame;
}

inline uint8_t ToBcd(int v) {
  return static_cast<uint8_t>(v / 10 << 4 | v % 10);
}
inline int FromBcd(uint8_t b) {
  return (b >> 4) * 10 + (b & 0x0F);
}
inline bool IsBcd(uint8_t b) {
  return (b >> 4) < 10 && (b & 0x0F) < 10;
}

}  // namespace emu
