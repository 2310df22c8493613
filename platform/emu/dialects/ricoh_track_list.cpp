/*
 * Runs one disc-at-once session from a track list, moving a single write position through lead-in,
 * first pregap, tracks and lead-out. The list passes LengthFits, then Take checks it against the
 * medium and keeps it. Write places blocks at the position and moves it on, and End turns the kept
 * list into tracks and closes the session. A non-empty tracks_ marks a session as begun, and
 * Write, End and leadOutThrough() read its last entry, so they may be called only while active()
 * holds.
 */
#include "platform/emu/dialects/ricoh_track_list.h"

#include <string>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu {

namespace {

constexpr uint32_t kRecordBytes = 20;
constexpr int32_t kFirstPregap = -150;

}  // namespace

int32_t TrackListSession::LeadOutFor(Unit& u) {
  return u.disc().sessions.empty() ? kFirstLeadOutBlocks : kLaterLeadOutBlocks;
}

void TrackListSession::BufferInformation(Unit& u, Command& c) {
  uint8_t answer[4];
  Put16(answer, static_cast<uint32_t>(kLeadInBlocks));
  Put16(answer + 2, static_cast<uint32_t>(LeadOutFor(u)));
  u.Answer(c, answer, sizeof answer, c.cdb[8]);
}

bool TrackListSession::LengthFits(Unit& u, Command& c, uint32_t length) {
  c.parameterList = true;
  // Two records make 40 bytes. A length of 0 has to stop here, because Take reads the last record
  // without asking whether there is one.
  if (length != c.length || length == 0 || length % kRecordBytes != 0) {
    u.Violate(c, sense::kParameterListLength,
              "track list of " + std::to_string(length) + " bytes with " +
                  std::to_string(c.length) + " sent");
    return false;
  }
  return true;
}

void TrackListSession::Take(Unit& u, Command& c, uint32_t length, bool busy, bool simulate) {
  const Medium& m = u.disc();
  const auto next = m.nextTrack();
  if (!next || next->number != 1 || busy) {
    u.Violate(c, sense::kCommandSequenceError, "this unit writes disc-at-once on a blank disc");
    return;
  }
  std::vector<ListedTrack> tracks;
  for (uint32_t at = 0; at < length; at += kRecordBytes) {
    const uint8_t* r = c.data + at;
    const ListedTrack t{static_cast<int32_t>(Get32(r + 12)), static_cast<int32_t>(Get32(r + 16)),
                        r[2] == 0x04};
    // Ends are exclusive. A later track may start after the previous end, and End makes that gap
    // its pregap; the first must start exactly where the medium puts it.
    const int32_t earliest = tracks.empty() ? next->start : tracks.back().end;
    if (r[1] != 0x14 || t.end <= t.start || t.start < earliest ||
        (tracks.empty() && t.start != next->start)) {
      u.Violate(c, sense::kInvalidFieldInParameterList,
                "track list record " + std::to_string(at / kRecordBytes) + " from " +
                    std::to_string(t.start) + " to " + std::to_string(t.end));
      return;
    }
    tracks.push_back(t);
  }
  leadOut_ = LeadOutFor(u);
  if (tracks.back().end + leadOut_ > m.capacity) {
    u.Violate(c, sense::kLbaOutOfRange, "the session ends past the disc's end");
    return;
  }
  if (simulate)
    u.BeginSimulation();
  // Kept only after the checks have passed, so a refused list does not change what active() says.
  tracks_ = std::move(tracks);
  // A minute of lead-in before the first pregap, as the unit writes it.
  position_ = kFirstPregap - kLeadInBlocks;
}

void TrackListSession::Write(Unit& u, Command& c, int32_t count, std::optional<int32_t> named,
                             const std::function<const uint8_t*(bool audio)>& inDiscOrder) {
  c.blockWrite = true;
  c.firstBlock = position_;
  c.blockCount = count;
  // A negative count becomes a huge unsigned number here and cannot match the bytes sent.
  if (static_cast<uint64_t>(count) * kSectorBytes != c.length) {
    u.Violate(c, sense::kDataPhaseError,
              std::to_string(count) + " blocks of 2352 bytes but " + std::to_string(c.length) +
                  " bytes sent");
    return;
  }
  if (named && *named != position_) {
    u.Violate(c, sense::kInvalidAddressForWrite,
              "a write at " + std::to_string(*named) + " where the unit stands at " +
                  std::to_string(position_));
    return;
  }
  const int32_t programEnd = tracks_.back().end;
  const int32_t end = position_ + count;
  const bool leadIn = position_ < kFirstPregap;
  const bool leadOut = position_ >= programEnd;
  // One write stays within one zone, the first pregap counting with the tracks. From -152, 2
  // blocks end at -150 and pass, while 3 would reach into the pregap and are refused.
  if ((leadIn && end > kFirstPregap) || (!leadIn && !leadOut && end > programEnd) ||
      end > programEnd + leadOut_) {
    u.Violate(c, sense::kInvalidAddressForWrite,
              "a write from " + std::to_string(position_) + " for " + std::to_string(count) +
                  " blocks runs across the lead-in, the tracks or the lead-out");
    return;
  }
  int32_t allowed = count;
  mmc::CheckStreaming(u, c, position_, count, kSectorBytes, &allowed);
  // Lead-in and lead-out blocks take their time in the streaming check and move the position, but
  // are not stored.
  if (!leadIn && !leadOut) {
    const bool data = tracks_.front().data;
    const int32_t stored =
        mmc::StoreBlocks(u, c, position_, allowed, inDiscOrder(!data), kSectorBytes,
                         data ? TrackMode::Mode2 : TrackMode::Audio);
    u.disc().markWritten(position_, stored);
    allowed = stored;
  }
  // After a short store the position stops behind the last stored block, and a named address must
  // match that place.
  position_ += allowed;
}

void TrackListSession::End(Unit& u, Command& c, bool finalize) {
  Medium& m = u.disc();
  const auto next = m.nextTrack();
  Session s;
  s.number = next->session;
  s.leadIn = next->leadIn;
  m.sessions.push_back(s);
  // Each pregap begins where the track before ended. Tracks 0 to 1000 and 1150 to 2000 give the
  // second a pregap from 1000, start 1150 and length 850.
  int32_t pregap = kFirstPregap;
  int number = next->number;
  for (const ListedTrack& listed : tracks_) {
    Track t;
    t.number = number++;
    t.session = s.number;
    t.pregap = pregap;
    t.start = listed.start;
    t.length = listed.end - listed.start;
    t.control = listed.data ? 4 : 0;
    t.mode = listed.data ? TrackMode::Mode2 : TrackMode::Audio;
    t.complete = true;
    m.tracks.push_back(t);
    pregap = listed.end;
  }
  // Covers the first pregap and the gaps between tracks too: an end of 1000 marks 1150 blocks from
  // -150.
  m.markWritten(kFirstPregap, tracks_.back().end - kFirstPregap);
  m.closeSession(finalize);
  tracks_.clear();
  mmc::FinishSession(u, c);
}

}  // namespace emu
