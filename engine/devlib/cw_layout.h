#pragma once

// The disc layout handed to disc-at-once writers: up to 99 tracks and a
// lead-out entry. Writers turn it into cue sheets or raw sub-channel, so the
// gap arithmetic of TestKonsistenz is what keeps every track where the
// table of contents will say it is.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "engine/devlib/msf.h"

namespace devlib {

constexpr int kMaxTracks = 99;
constexpr int kLeadOutEntry = 99;
constexpr std::uint16_t kModeData1 = 1;
constexpr std::uint16_t kModeData2 = 2;
constexpr std::uint16_t kModeAudio = 15;
// Where the first track's pregap starts and how long it is: the two seconds
// before LBA 0, which a disc-at-once writer fills (or has the unit fill)
// ahead of the first track's index 1.
inline constexpr std::int32_t kFirstPregapStart = -150;
inline constexpr std::uint32_t kFirstPregapBlocks = 150;

struct CwTrackEntry {
  std::int16_t number = 0;
  std::uint16_t mode = 0;
  Msf start{0, 2, 0};  // index 1 of the track, as a frame count
  Msf length;          // frame count
  Msf lengthAddress;   // the length read as an address: frame count + 150
  Msf pregap;          // frame count before index 1
  Msf postgap;
  std::uint16_t session = 1;
  std::array<char, 80> name{};
  std::array<char, 80> text{};

  CwTrackEntry();
  CwTrackEntry(int number, int mode, const Msf& start, long lengthFrames, long pregapFrames);

  void Copy(const CwTrackEntry& other);
  void SetMode(std::uint16_t newMode) { mode = newMode; }
  std::uint16_t GetMode() const { return mode; }
};

// The trace hook receives one line per pair of neighbouring tracks.
using LayoutTrace = std::function<void(std::string_view)>;

struct CwLayout {
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;
  std::array<std::uint8_t, 12> reserved3{};
  std::int16_t trackCount = 0;
  std::array<CwTrackEntry, 100> tracks;
  std::uint16_t discType = 0;
  std::uint16_t sessionCount = 1;
  std::uint8_t reserved4 = 0;
  std::array<char, 100> text1{};
  std::array<char, 100> text2{};

  // Entry `index` (0 for track 1) while it is among the tracks in use; the
  // lead-out entry for any other index, so no index can leave the table.
  CwTrackEntry& Track(int index);
  const CwTrackEntry& Track(int index) const;

  // Tracks in use, never more than the table holds whatever trackCount says.
  int TracksInUse() const;

  void Copy(const CwLayout& other) { *this = other; }
  void GetTotalLength(Msf& total) const;
  void SetDiscType(std::uint16_t type);
  bool TestKonsistenz(const LayoutTrace& trace = {}) const;
};

}  // namespace devlib
