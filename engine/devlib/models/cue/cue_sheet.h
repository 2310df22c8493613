#pragma once

// The SEND CUE SHEET list of the ATAPI recorders built from a disc layout:
// eight-byte entries of control/ADR, track number (plain binary), index, data
// form, SCMS and absolute time, from the lead-in entry to the lead-out entry.
// A track's index 1 lies at the absolute time of the block its layout start
// names, so its audio is where the host writes it.

#include <cstddef>
#include <cstdint>

#include "engine/devlib/cw_layout.h"

namespace devlib {

inline constexpr size_t kCueEntryBytes = 8;
// Lead-in, the first track's index 0, 99 tracks with index 0 and 1, lead-out.
inline constexpr size_t kCueSheetBytes = 1600;

enum class CueStyle : uint8_t {
  // The first track's pregap is sent by the host (data form 00) or made by
  // the unit (01); the lead-out follows the last track's audio.
  HostPregap,
  UnitPregap,
  // The first track's pregap is made by the unit in the data form of its
  // mode, and the host writes a post-gap of two seconds after the last
  // track, which the lead-out follows.
  PostGap,
};

// Clears kCueSheetBytes at `sheet` and fills the entries; their count.
size_t BuildCueSheet(const CwLayout& layout, CueStyle style, uint8_t* sheet);

// The trace of a sheet: the column heads, then one line per entry with its
// bytes and the block address of its time.
void TraceCueSheet(const uint8_t* sheet, size_t entries);

}  // namespace devlib
