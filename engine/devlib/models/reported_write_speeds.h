#pragma once

// The write speeds a unit reports on its capabilities page 2A, as factors of
// the single CD speed. A recorder asked by SET CD SPEED for a speed it does
// not have writes at its next lower one, so a list offered to the user holds
// only speeds the unit itself names: the speed chosen is the speed written.
// Beside them, the tables by which the families that send SET CD SPEED turn
// a configuration's speed code back into the factor they ask for.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace devlib {

// Speeds on page 2A are kB/s; a factor of one is 176 kB/s.
inline constexpr uint32_t kKbpsPerFactor = 176;

// The most write speed descriptors a page can carry: a page is at most 257
// bytes, and the descriptors take four bytes each from byte 32 on.
inline constexpr size_t kMostReportedSpeeds = (255 + 2 - 32) / 4;

// The factors from slowest to fastest, each once: those of the write speed
// descriptors where the page has any that name a CD speed, else the maximum
// write speed (bytes 18 and 19) with the standard factors below it. Empty
// when the page names no write speed. `page` is the whole page from its code
// byte on.
std::vector<int32_t> ReportedWriteSpeeds(std::span<const uint8_t> page);

// Every table sends double speed as 2x, quadruple as 4x, single speed as 2x
// unless it says otherwise, and the even codes up to 40 from its lowest on as
// their own factor; a lower even code falls back to the table's slowest
// factor. A code that no table entry carries (odd, or beyond 40x) is a factor
// the user chose and stays that factor.
enum class SpeedTable : uint8_t {
  // From 8x on; slowest 6x.
  Standard,
  // As Standard, with 14x and 16x also sent as 6x.
  Without14And16,
  // As Standard, with single speed sent as 1x.
  WithSingle,
  // From 6x on; slowest 4x.
  Generic,
};

// The factor `table` sends for a configuration's speed code; an unknown code
// keeps `chosen`, the factor chosen last, or gives the slowest factor when
// none was.
uint16_t SpeedFactor(SpeedTable table, uint16_t code, uint16_t chosen);

}  // namespace devlib
