// A session-at-once cue sheet as SEND CUE SHEET carries it: 8-byte entries of
// control/ADR, track number, index, data form, SCMS and absolute time, from
// the lead-in entry to the lead-out entry. Parsed into the stretches of the
// session the host sends and those the drive fills itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/emu/medium.h"

namespace emu {

struct CueSegment {
  int32_t first = 0;
  int32_t end = 0;
  int track = 0;
  int index = 0;
  bool hostData = false;  // data form 00/10: the host sends the blocks
  uint32_t blockSize = 0;
};

struct CueLayout {
  std::vector<CueSegment> segments;  // program area, in order, no holes
  std::vector<Track> tracks;         // every track with its index 0 and 1
  int32_t leadOut = 0;
};

// Checks the sheet as a drive does (rising times, track and index order, data
// forms it knows, a lead-out within the disc) and lays the session out. The
// caller checks that the first track begins where the disc's next track must.
std::optional<CueLayout> ParseCueSheet(const uint8_t* data, size_t length, int session,
                                       int firstTrack, int32_t capacity, std::string* why);

}  // namespace emu
