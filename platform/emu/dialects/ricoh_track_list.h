// Disc-at-once by track list, as the Ricoh MP6200 and the E-command units
// take it: buffer information (EEh) names the lead-in and lead-out the unit
// wants, a track list (EDh) of 20-byte records lays the session out on a blank
// disc, and the host then sends lead-in, first pregap, tracks and lead-out one
// block after the other; the session closes once the lead-out is through.
// Where the units differ (the list's length field, what else must hold before
// the list is taken, an address the host names, the audio's byte order, whether
// the disc is finalized), the dialect says so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/emu/unit.h"

namespace emu {

class TrackListSession {
 public:
  // The lead-out a session written now needs.
  static int32_t LeadOutFor(Unit& u);

  // EEh: lead-in and lead-out, in blocks.
  static void BufferInformation(Unit& u, Command& c);

  // The list's length against what was sent; false once refused.
  static bool LengthFits(Unit& u, Command& c, uint32_t length);

  // Takes the list of `length` bytes when the disc is blank and the unit
  // has nothing else begun (`busy`); `simulate` starts a test write.
  void Take(Unit& u, Command& c, uint32_t length, bool busy, bool simulate);

  // Writes `count` blocks where the unit stands. `named`, when set, is the
  // address the host gave, which must be that place. `inDiscOrder` gives the
  // blocks as the disc holds them, told whether they are audio.
  void Write(Unit& u, Command& c, int32_t count, std::optional<int32_t> named,
             const std::function<const uint8_t*(bool audio)>& inDiscOrder);

  // Whether a list was taken and its session is not closed yet.
  bool active() const { return !tracks_.empty(); }
  // Whether the host has sent the whole lead-out.
  bool leadOutThrough() const { return position_ >= tracks_.back().end + leadOut_; }

  // Lays the listed tracks on the disc and closes the session.
  void End(Unit& u, Command& c, bool finalize);

 private:
  struct ListedTrack {
    int32_t start = 0;
    int32_t end = 0;
    bool data = false;
  };

  std::vector<ListedTrack> tracks_;
  int32_t position_ = 0;
  int32_t leadOut_ = 0;
};

}  // namespace emu
