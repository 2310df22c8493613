#pragma once

// A disc time in minutes, seconds and frames (75 a second). The same three
// bytes are read two ways and every caller says which one it means: as a
// frame count, or as an address, which is the frame count less the two
// seconds before LBA 0.

#include <cstdint>

namespace devlib {

constexpr long kFramesPerSecond = 75;
constexpr long kFramesPerMinute = 60 * kFramesPerSecond;
constexpr long kLbaOffset = 2 * kFramesPerSecond;

struct Msf {
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t frame = 0;

  void Assign(const Msf& other) { *this = other; }

  void Set(int m, int s, int f) {
    minute = static_cast<std::uint8_t>(m);
    second = static_cast<std::uint8_t>(s);
    frame = static_cast<std::uint8_t>(f);
  }

  constexpr long ToFrames() const { return (minute * 60L + second) * kFramesPerSecond + frame; }

  constexpr long ToLba() const { return ToFrames() - kLbaOffset; }

  // Truncating signed division as the callers expect; a frame count beyond
  // 255 minutes keeps only the low byte of the minute.
  constexpr void FromFrames(long n) {
    frame = static_cast<std::uint8_t>(n % kFramesPerSecond);
    second = static_cast<std::uint8_t>((n / kFramesPerSecond) % 60);
    minute = static_cast<std::uint8_t>(n / kFramesPerMinute);
  }

  constexpr void FromLba(long lba) { FromFrames(lba + kLbaOffset); }

  static constexpr Msf OfFrames(long n) {
    Msf msf;
    msf.FromFrames(n);
    return msf;
  }

  static constexpr Msf OfLba(long lba) {
    Msf msf;
    msf.FromLba(lba);
    return msf;
  }

  friend constexpr bool operator==(const Msf&, const Msf&) = default;
};

}  // namespace devlib
