// READ DISC INFORMATION and READ TRACK INFORMATION.
#include <algorithm>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

constexpr uint8_t kStateEmpty = 0;
constexpr uint8_t kStateIncomplete = 1;
constexpr uint8_t kStateComplete = 3;
// Also reported for audio tracks and for the track not yet written.
constexpr uint8_t kDataModeUnknown = 0x0F;

void PutMsf(uint8_t* out, int32_t lba) {
  const Msf t = LbaToMsf(lba);
  out[0] = 0;
  out[1] = static_cast<uint8_t>(t.minute);
  out[2] = static_cast<uint8_t>(t.second);
  out[3] = static_cast<uint8_t>(t.frame);
}

uint8_t DataMode(TrackMode mode) {
  return mode == TrackMode::Mode1 ? 1 : mode == TrackMode::Mode2 ? 2 : kDataModeUnknown;
}

}  // namespace

void ReadDiscInformation(Unit& u, Command& c) {
  // Only type 0, the standard disc information, is answered.
  if (c.cdb[1] & 0x07) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  const Medium& m = u.disc();
  const auto next = m.nextTrack();
  uint8_t data[34] = {};
  Put16(data, sizeof data - 2);
  // These defaults describe a blank disc: one empty session whose first and last track are both 1.
  uint8_t state = kStateEmpty;
  int sessions = 1;
  int first = 1;
  int last = 1;
  if (m.finalized) {
    state = kStateComplete;
    sessions = static_cast<int>(m.sessions.size());
    first = m.firstTrackOf(sessions);
    last = m.lastTrackOf(sessions);
  } else if (m.lastSessionOpen()) {
    state = kStateIncomplete;
    sessions = static_cast<int>(m.sessions.size());
    first = m.firstTrackOf(sessions);
    // The last track of an open session is the one still to be written.
    last = !m.incompleteTrack() && next ? next->number : m.tracks.back().number;
  } else if (!m.sessions.empty()) {
    // After closed sessions on a disc that can still grow, the empty session to come is counted
    // too: two closed sessions report three, with the next track number as both first and last.
    // The state stays empty because it describes that new session.
    sessions = static_cast<int>(m.sessions.size()) + 1;
    first = last = next ? next->number : m.tracks.back().number + 1;
  }
  // The state of the last session sits in bits 2 and 3 above the disc status, so a complete one
  // contributes 0x0C.
  data[2] = static_cast<uint8_t>(state << 2 | static_cast<uint8_t>(m.status()));
  data[3] = 1;
  data[4] = static_cast<uint8_t>(sessions);
  data[5] = static_cast<uint8_t>(first);
  data[6] = static_cast<uint8_t>(last);
  data[7] = 0x20;  // unrestricted use
  data[8] = !m.sessions.empty() && m.sessions.front().xa ? 0x20 : 0x00;
  // All ones tell the host that there is no further lead-in or lead-out position to use.
  if (m.finalized || !next) {
    std::fill(data + 16, data + 24, 0xFF);
  } else {
    PutMsf(data + 16, m.lastSessionOpen() ? m.sessions.back().leadIn : next->leadIn);
    PutMsf(data + 20, m.capacity);
  }
  u.Answer(c, data, sizeof data, Get16(c.cdb + 7));
}

void ReadTrackInformation(Unit& u, Command& c) {
  const Medium& m = u.disc();
  const uint8_t type = c.cdb[1] & 0x03;
  const uint32_t address = Get32(c.cdb + 2);
  const auto next = m.nextTrack();
  const Track* track = nullptr;
  // Stands for the next track, which has a number and an address but no entry in the medium yet.
  // It is set only when no recorded track matched and next has a value, so the branch that fills
  // in the answer may dereference next.
  bool invisible = false;
  if (type == 0) {
    // The address is taken as signed because blocks before 0 are valid: 0xFFFFFF6A is -150.
    const auto lba = static_cast<int32_t>(address);
    track = m.trackAt(lba);
    invisible = !track && next && lba >= next->pregap && lba < m.capacity;
  } else if (type == 1) {
    // 0xFF asks for the track that can be written now: the incomplete one, otherwise the next one,
    // otherwise the last recorded track. Track number 0 matches nothing and is refused below.
    if (address == 0xFF) {
      track = m.incompleteTrack();
      invisible = !track && next;
      if (!track && !invisible && !m.tracks.empty())
        track = &m.tracks.back();
    } else if (address != 0) {
      track = m.track(static_cast<int>(address));
      invisible = !track && next && static_cast<int>(address) == next->number;
    }
  } else if (type == 2 && address != 0) {
    // A session number yields the first track of that session. The bound keeps the lookup to
    // sessions that exist; the one after them can still match the next track.
    if (address <= m.sessions.size())
      track = m.track(m.firstTrackOf(static_cast<int>(address)));
    invisible = !track && next && static_cast<int>(address) == next->session;
  }
  if (!track && !invisible) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  // In track-at-once the drive ends the track with its run-out, which must
  // still lie before the last possible start of the lead-out.
  const int32_t runOut = u.pages().writeType() == kTrackAtOnce ? kRunOutBlocks : 0;
  // Near the end of the disc the difference can fall below zero, which as an unsigned field would
  // read as a huge free space, so it stops at 0.
  auto freeFrom = [&](int32_t nwa) {
    return static_cast<uint32_t>(std::max(0, m.capacity - nwa - runOut));
  };
  uint8_t data[36] = {};
  Put16(data, sizeof data - 2);
  if (invisible) {
    data[2] = static_cast<uint8_t>(next->number);
    data[3] = static_cast<uint8_t>(next->session);
    // Nothing is recorded yet, so the track mode comes from the current mode page settings.
    data[5] = u.pages().trackMode();
    data[6] = 0x40 | kDataModeUnknown;
    data[7] = 0x01;
    Put32(data + 8, static_cast<uint32_t>(next->start));
    Put32(data + 12, static_cast<uint32_t>(next->start));
    Put32(data + 16, freeFrom(next->start));
    // The size runs up to the capacity without the run-out taken off, so in track-at-once it can
    // exceed the free blocks above.
    Put32(data + 24, static_cast<uint32_t>(m.capacity - next->start));
  } else {
    const bool open = !track->complete;
    data[2] = static_cast<uint8_t>(track->number);
    data[3] = static_cast<uint8_t>(track->session);
    data[5] = static_cast<uint8_t>(track->control | (track->damaged ? 0x20 : 0));
    data[6] = DataMode(track->mode);
    // Bit 1 marks the last recorded address as valid and bit 0 the next writable one. A complete
    // track has only the first, and its next writable address and free blocks stay zero.
    data[7] = static_cast<uint8_t>(0x02 | (open ? 0x01 : 0));
    Put32(data + 8, static_cast<uint32_t>(track->start));
    if (open) {
      Put32(data + 12, static_cast<uint32_t>(track->end()));
      Put32(data + 16, freeFrom(track->end()));
    }
    Put32(data + 24, static_cast<uint32_t>(track->length));
    // end() is one past the last block and, while the track is open, also the next writable
    // address.
    Put32(data + 28, static_cast<uint32_t>(track->end() - 1));
  }
  u.Answer(c, data, sizeof data, Get16(c.cdb + 7));
}

}  // namespace emu::mmc
