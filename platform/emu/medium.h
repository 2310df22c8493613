// The disc in a unit: its tracks (number, index 0 and index 1, length, mode,
// control), its sessions, whether it can take more, and which blocks carry
// data. Addresses are block addresses; block 0 is absolute time 00:02:00.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/medium_spec.h"

namespace emu {

enum class DiscStatus : uint8_t { Blank = 0, Appendable = 1, Complete = 2 };
enum class TrackMode : uint8_t { Audio = 0, Mode1 = 1, Mode2 = 2 };

// A track-at-once track ends in two run-out blocks, every track has a pregap
// of two seconds, a session begins with one minute of lead-in and ends with
// a lead-out of a minute and a half (the first) or half a minute (the rest).
constexpr int32_t kPregapBlocks = 150;
constexpr int32_t kRunOutBlocks = 2;
constexpr int32_t kLeadInBlocks = 4500;
constexpr int32_t kFirstLeadOutBlocks = 6750;
constexpr int32_t kLaterLeadOutBlocks = 2250;

struct Track {
  int number = 1;
  int session = 1;
  int32_t pregap = 0;  // index 0; equal to start when the track has none
  int32_t start = 0;   // index 1, the address in the table of contents
  int32_t length = 0;  // blocks from index 1 to the end of the track
  uint8_t control = 0;
  TrackMode mode = TrackMode::Audio;
  bool complete = false;
  bool damaged = false;
  int32_t end() const { return start + length; }
};

struct Session {
  int number = 1;
  int32_t leadIn = 0;   // first block of its lead-in
  int32_t leadOut = 0;  // first block of its lead-out, once closed
  bool closed = false;
  bool xa = false;
};

// Where a new track would go.
struct NextTrack {
  int number = 1;
  int session = 1;
  bool newSession = true;
  int32_t leadIn = 0;
  int32_t pregap = 0;
  int32_t start = 0;
};

class Medium {
 public:
  static Medium Blank(MediumKind kind, std::optional<Msf> leadIn);

  Msf atipLeadIn;
  int32_t capacity = 0;  // last possible start of a lead-out
  bool finalized = false;
  std::vector<Session> sessions;
  std::vector<Track> tracks;
  std::vector<std::pair<int32_t, int32_t>> written;  // sorted, merged [first, end)

  DiscStatus status() const;
  bool lastSessionOpen() const { return !sessions.empty() && !sessions.back().closed; }
  Track* incompleteTrack();
  const Track* incompleteTrack() const;
  const Track* track(int number) const;
  // The track whose pregap, data or run-out holds the block.
  const Track* trackAt(int32_t lba) const;
  int firstTrackOf(int session) const;
  int lastTrackOf(int session) const;
  int32_t atipLeadInLba() const { return MsfToLba(atipLeadIn); }

  std::optional<NextTrack> nextTrack() const;
  // The next writable address: inside the incomplete track, else where a new
  // track's data would start; nullopt on a disc that takes nothing more.
  std::optional<int32_t> nextWritable() const;
  // The lead-out of a session that is not closed yet: after its last track.
  int32_t provisionalLeadOut(const Session& s) const;

  bool anyWritten(int32_t first, int32_t count) const;
  void markWritten(int32_t first, int32_t count);
  int32_t lastWritten() const { return written.empty() ? -1 : written.back().second - 1; }

  // Starts a track where nextTrack() puts it, opening its session if needed.
  Track& openTrack(TrackMode mode, uint8_t control);
  // Ends the incomplete track; track-at-once adds its run-out.
  void closeTrack(bool runOut);
  // Writes lead-in and lead-out of the open session; finalize closes the disc.
  bool closeSession(bool finalize);
};

}  // namespace emu
