/*
 * Keeps the arithmetic of a disc layout consistent: track lengths, gaps, modes and the bound on
 * track numbers. The layout methods loop up to TracksInUse and reach entries through Track, so a
 * wrong trackCount cannot lead them out of the table. Positions are compared as block addresses,
 * while lengths and gaps are plain frame counts added to or taken from them. A caller fills the
 * entries and trackCount first, because the total, the mode change and the gap check cover only
 * the tracks counted at the moment of the call.
 */
#include "engine/devlib/cw_layout.h"

#include <algorithm>
#include <cstdio>

namespace devlib {
namespace {

// Number 7 gives "Track07" and number 12 gives "Track12"; two digits are a minimum width, not a
// limit. snprintf is bounded by the array's own size, so the name always ends in a NUL.
void NameTrack(std::array<char, 80>& name, int number) {
  std::snprintf(name.data(), name.size(), "Track%02d", number);
}

}  // namespace

// Every entry of a fresh layout, the lead-out included, starts out as "Track00" with number 0,
// until a caller gives it real values.
CwTrackEntry::CwTrackEntry() {
  NameTrack(name, 0);
}

// The same frame count is stored in two forms: a track of 300 frames gets length 300, while
// lengthAddress treats 300 as a block address and so holds 450 frames. Whoever changes one later
// must change the other as well, since nothing recomputes them. Session, postgap and text keep
// their defaults of session 1, zero and empty.
CwTrackEntry::CwTrackEntry(int number, int mode, const Msf& start, long lengthFrames,
                           long pregapFrames)
    : number(static_cast<std::int16_t>(number)),
      mode(static_cast<std::uint16_t>(mode)),
      start(start),
      length(Msf::OfFrames(lengthFrames)),
      lengthAddress(Msf::OfLba(lengthFrames)),
      pregap(Msf::OfFrames(pregapFrames)) {
  NameTrack(name, number);
}

// Copies field by field, so a field added to CwTrackEntry must be added here too or it is silently
// left behind. CwLayout::Copy uses plain assignment and does not pass through this method.
void CwTrackEntry::Copy(const CwTrackEntry& other) {
  number = other.number;
  mode = other.mode;
  session = other.session;
  start = other.start;
  length = other.length;
  lengthAddress = other.lengthAddress;
  pregap = other.pregap;
  postgap = other.postgap;
  name = other.name;
  text = other.text;
}

// trackCount is a signed public field that anyone can set, so it is bounded at each use: -1 counts
// as 0 tracks and 150 as 99. The upper bound also keeps entry 99, the lead-out, from being treated
// as a track.
int CwLayout::TracksInUse() const {
  return std::clamp<int>(trackCount, 0, kMaxTracks);
}

// With trackCount 3, indexes 0 to 2 give tracks 1 to 3, while -1 and 3 both give entry 99. A write
// through the result for an index out of range therefore changes the lead-out entry, so trackCount
// must be raised before new tracks are filled in through this method.
CwTrackEntry& CwLayout::Track(int index) {
  return index >= 0 && index < TracksInUse() ? tracks[static_cast<std::size_t>(index)]
                                             : tracks[kLeadOutEntry];
}

// Applies the same bound as the writable form, so that the const methods below see the same
// entries. A caller cannot tell from the result that the index was out of range; it must compare
// with TracksInUse itself.
const CwTrackEntry& CwLayout::Track(int index) const {
  return index >= 0 && index < TracksInUse() ? tracks[static_cast<std::size_t>(index)]
                                             : tracks[kLeadOutEntry];
}

// Adds every track's length and the pregap of every track but the first. Two tracks of 1000 and
// 2000 frames with a pregap of 150 each give 1000 + 2000 + 150 = 3150 frames. Postgaps are not
// counted, and a layout without tracks gives 0.
void CwLayout::GetTotalLength(Msf& total) const {
  long frames = 0;
  for (int i = 0; i < TracksInUse(); ++i) {
    frames += Track(i).length.ToFrames();
    // The first track's pregap lies before LBA 0, outside the length counted here.
    if (i > 0) {
      frames += Track(i).pregap.ToFrames();
    }
  }
  total.FromFrames(frames);
}

// Call this after the tracks are filled in: a mode-1 track added later is not converted. The
// change is one way, since setting another type afterwards does not bring mode 1 back. Audio
// tracks keep their mode.
void CwLayout::SetDiscType(std::uint16_t type) {
  // Stored before the early return, so every type is recorded even when no track mode depends on
  // it.
  discType = type;
  if (type != 3 && type != 4) {
    return;
  }
  // A mode-2 disc holds no mode-1 track.
  for (int i = 0; i < TracksInUse(); ++i) {
    if (Track(i).mode == kModeData1) {
      Track(i).mode = kModeData2;
    }
  }
}

// Checks that each track ends exactly where the next one's pregap begins. If track 1 starts at LBA
// 0 with 1000 frames and track 2 has its index 1 at LBA 1150 with a pregap of 150, both sides are
// 1000 and the pair fits; a start at 1151 would leave a hole of one block. An overlap fails just
// as a hole does. Postgaps take no part, and a layout of fewer than two tracks is consistent.
bool CwLayout::TestKonsistenz(const LayoutTrace& trace) const {
  bool consistent = true;
  for (int i = 1; i < TracksInUse(); ++i) {
    const CwTrackEntry& current = Track(i - 1);
    const CwTrackEntry& next = Track(i);
    const long end = current.length.ToFrames() + current.start.ToLba();
    const long begin = next.start.ToLba() - next.pregap.ToFrames();
    // The hook is optional, and calling an empty std::function would throw.
    if (trace) {
      char line[128];
      // The numbers shown count from 1: the loop's i is the index of the later track and therefore
      // the number of the earlier one.
      std::snprintf(line, sizeof line, "TestKonsistenz; ende Track(%d): %ld, start Track(%d): %ld",
                    i, end, i + 1, begin);
      // The hook gets a view of a buffer that lives only for this pass of the loop; a hook that
      // keeps the text must copy it.
      trace(line);
    }
    if (end != begin) {
      // The loop goes on after a mismatch, so that the trace shows every pair and not only the
      // first bad one.
      consistent = false;
    }
  }
  return consistent;
}

}  // namespace devlib
