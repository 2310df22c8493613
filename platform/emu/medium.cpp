/*
 * Models how a disc fills up: nextTrack() works out where a track can begin, openTrack() applies
 * that answer and opens a session if needed, closeTrack() ends the track and closeSession() fixes
 * the lead-out. They share the sessions and tracks vectors, whose last elements decide what can
 * happen next. A track has to be closed before another is opened, since nextTrack() gives no place
 * while the last one is incomplete.
 */
#include "platform/emu/medium.h"

#include <algorithm>

namespace emu {

namespace {

// Typical ATIP values of the two common disc sizes.
constexpr Msf kLeadIn74{97, 26, 66};
constexpr Msf kLeadIn80{97, 15, 0};
constexpr Msf kLastLeadOut74{74, 0, 0};
constexpr Msf kLastLeadOut80{79, 59, 74};

int32_t LeadOutLength(int session) {
  return session == 1 ? kFirstLeadOutBlocks : kLaterLeadOutBlocks;
}

}  // namespace

// Only BlankCdr80 gets the 80-minute values; any other kind falls back to the 74-minute ones,
// whose capacity of 74:00:00 is block 333000 - 150 = 332850.
Medium Medium::Blank(MediumKind kind, std::optional<Msf> leadIn) {
  Medium m;
  const bool eighty = kind == MediumKind::BlankCdr80;
  m.atipLeadIn = leadIn.value_or(eighty ? kLeadIn80 : kLeadIn74);
  m.capacity = MsfToLba(eighty ? kLastLeadOut80 : kLastLeadOut74);
  return m;
}

DiscStatus Medium::status() const {
  if (finalized)
    return DiscStatus::Complete;
  return tracks.empty() ? DiscStatus::Blank : DiscStatus::Appendable;
}

// Looks at the last track alone, since none is opened behind an incomplete one. The pointer goes
// stale when tracks grows.
Track* Medium::incompleteTrack() {
  return !tracks.empty() && !tracks.back().complete ? &tracks.back() : nullptr;
}

const Track* Medium::incompleteTrack() const {
  return !tracks.empty() && !tracks.back().complete ? &tracks.back() : nullptr;
}

const Track* Medium::track(int number) const {
  for (const auto& t : tracks) {
    if (t.number == number)
      return &t;
  }
  return nullptr;
}

const Track* Medium::trackAt(int32_t lba) const {
  for (const auto& t : tracks) {
    if (lba >= t.pregap && lba < t.end())
      return &t;
  }
  return nullptr;
}

int Medium::firstTrackOf(int session) const {
  for (const auto& t : tracks) {
    if (t.session == session)
      return t.number;
  }
  return 0;
}

int Medium::lastTrackOf(int session) const {
  int last = 0;
  for (const auto& t : tracks) {
    if (t.session == session)
      last = t.number;
  }
  return last;
}

int32_t Medium::provisionalLeadOut(const Session& s) const {
  if (s.closed)
    return s.leadOut;
  int32_t end = s.leadIn + kLeadInBlocks + kPregapBlocks;
  for (const auto& t : tracks) {
    if (t.session == s.number)
      end = t.end();
  }
  return end;
}

std::optional<NextTrack> Medium::nextTrack() const {
  if (finalized || incompleteTrack())
    return std::nullopt;
  NextTrack next;
  next.number = tracks.empty() ? 1 : tracks.back().number + 1;
  if (next.number > 99)
    return std::nullopt;
  if (lastSessionOpen()) {
    next.session = sessions.back().number;
    next.newSession = false;
    next.leadIn = sessions.back().leadIn;
    next.pregap = tracks.empty() ? -kPregapBlocks : tracks.back().end();
  } else if (sessions.empty()) {
    next.leadIn = atipLeadInLba();
    next.pregap = -kPregapBlocks;
  } else {
    // With the first session's lead-out at 10000, the lead-in goes to 16750, the pregap to 21250
    // and the data to 21400.
    const Session& last = sessions.back();
    next.session = last.number + 1;
    next.leadIn = last.leadOut + LeadOutLength(last.number);
    next.pregap = next.leadIn + kLeadInBlocks;
  }
  next.start = next.pregap + kPregapBlocks;
  if (next.start >= capacity)
    return std::nullopt;
  return next;
}

std::optional<int32_t> Medium::nextWritable() const {
  if (const Track* t = incompleteTrack())
    return t->end();
  const auto next = nextTrack();
  if (!next)
    return std::nullopt;
  return next->start;
}

bool Medium::anyWritten(int32_t first, int32_t count) const {
  const int32_t end = first + count;
  return std::any_of(written.begin(), written.end(),
                     [&](const auto& r) { return r.first < end && first < r.second; });
}

void Medium::markWritten(int32_t first, int32_t count) {
  if (count <= 0)
    return;
  // Sequential writing extends the last range, so these touching ranges stay one, as the state
  // file's reader demands.
  if (!written.empty() && written.back().second == first) {
    written.back().second += count;
    return;
  }
  written.emplace_back(first, first + count);
  std::sort(written.begin(), written.end());
}

// nextTrack() must have a value here, as it is dereferenced without a check. The reference
// returned lasts until tracks grows again.
Track& Medium::openTrack(TrackMode mode, uint8_t control) {
  const NextTrack next = *nextTrack();
  if (next.newSession) {
    Session s;
    s.number = next.session;
    s.leadIn = next.leadIn;
    sessions.push_back(s);
  }
  Track t;
  t.number = next.number;
  t.session = next.session;
  t.pregap = next.pregap;
  t.start = next.start;
  t.mode = mode;
  t.control = control;
  tracks.push_back(t);
  // The drive writes the pregap itself, as silence or empty data blocks.
  markWritten(t.pregap, t.start - t.pregap);
  return tracks.back();
}

void Medium::closeTrack(bool runOut) {
  Track* t = incompleteTrack();
  if (!t)
    return;
  if (runOut) {
    // Marked before length grows, because end() includes length: a track from 0 with 300 blocks
    // marks 300 and 301.
    markWritten(t->end(), kRunOutBlocks);
    t->length += kRunOutBlocks;
  }
  t->complete = true;
}

// On a 74-minute disc a first session whose lead-out lies at 321450 or later finalizes the disc,
// because 321450 + 11400 reaches 332850.
bool Medium::closeSession(bool finalize) {
  if (!lastSessionOpen())
    return false;
  closeTrack(true);
  Session& s = sessions.back();
  // The run-out must already be counted and closed still be false, or provisionalLeadOut() would
  // miss two blocks or hand back the old leadOut.
  s.leadOut = provisionalLeadOut(s);
  s.closed = true;
  // A disc without room for another session's lead-in and lead-out cannot
  // stay open, whatever the host asked.
  finalized =
      finalize || s.leadOut + LeadOutLength(s.number) + kLeadInBlocks + kPregapBlocks >= capacity;
  return true;
}

}  // namespace emu
