#pragma once

// SCSI fields are big-endian; every command block and every answer goes
// through these so that no caller shifts bytes by hand.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace devlib {

constexpr void PutBE16(std::uint8_t* destination, std::uint32_t value) {
  destination[0] = static_cast<std::uint8_t>(value >> 8);
  destination[1] = static_cast<std::uint8_t>(value);
}

constexpr void PutBE24(std::uint8_t* destination, std::uint32_t value) {
  destination[0] = static_cast<std::uint8_t>(value >> 16);
  destination[1] = static_cast<std::uint8_t>(value >> 8);
  destination[2] = static_cast<std::uint8_t>(value);
}

constexpr void PutBE32(std::uint8_t* destination, std::uint32_t value) {
  destination[0] = static_cast<std::uint8_t>(value >> 24);
  destination[1] = static_cast<std::uint8_t>(value >> 16);
  destination[2] = static_cast<std::uint8_t>(value >> 8);
  destination[3] = static_cast<std::uint8_t>(value);
}

constexpr std::uint32_t GetBE16(const std::uint8_t* source) {
  return (std::uint32_t{source[0]} << 8) | source[1];
}

constexpr std::uint32_t GetBE24(const std::uint8_t* source) {
  return (std::uint32_t{source[0]} << 16) | (std::uint32_t{source[1]} << 8) | source[2];
}

constexpr std::uint32_t GetBE32(const std::uint8_t* source) {
  return (std::uint32_t{source[0]} << 24) | (std::uint32_t{source[1]} << 16) |
         (std::uint32_t{source[2]} << 8) | source[3];
}

// Readers of a drive's answer: the field must lie wholly inside the bytes that
// actually arrived, otherwise there is no value. A drive that announces more
// than it sent must never make us read stale buffer contents.
constexpr std::optional<std::uint32_t> GetBE16At(std::span<const std::uint8_t> received,
                                                 std::size_t offset) {
  if (offset > received.size() || received.size() - offset < 2) {
    return std::nullopt;
  }
  return GetBE16(received.data() + offset);
}

constexpr std::optional<std::uint32_t> GetBE24At(std::span<const std::uint8_t> received,
                                                 std::size_t offset) {
  if (offset > received.size() || received.size() - offset < 3) {
    return std::nullopt;
  }
  return GetBE24(received.data() + offset);
}

constexpr std::optional<std::uint32_t> GetBE32At(std::span<const std::uint8_t> received,
                                                 std::size_t offset) {
  if (offset > received.size() || received.size() - offset < 4) {
    return std::nullopt;
  }
  return GetBE32(received.data() + offset);
}

// Copies forward when the destination lies below the source and backward when
// above, so sliding data within one buffer (dropping a header in place) is safe.
inline void MoveBytes(void* destination, const void* source, long count) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  if (count <= 0 || to == from) {
    return;
  }
  if (std::less<>{}(to, from)) {
    for (long i = 0; i < count; ++i) {
      to[i] = from[i];
    }
  } else {
    for (long i = count; i-- > 0;) {
      to[i] = from[i];
    }
  }
}

// A plain forward byte copy; callers that may overlap use MoveBytes.
inline void CopyBytes(void* destination, const void* source, long count) {
  auto* to = static_cast<std::uint8_t*>(destination);
  const auto* from = static_cast<const std::uint8_t*>(source);
  for (long i = 0; i < count; ++i) {
    to[i] = from[i];
  }
}

}  // namespace devlib
