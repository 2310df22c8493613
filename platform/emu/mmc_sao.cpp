// Session-at-once: SEND CUE SHEET and the writes it governs.
#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

// The end of the stretch of host data that begins at `at`: adjacent host
// segments of the same block size run on without a break.
int32_t HostRunEnd(const CueLayout& cue, int32_t at, uint32_t* blockSize) {
  // Segments are taken in the order of the list, and the end moves on as each adjoining one is
  // added. If `at` lies in a stretch the drive fills, the loop stops at once and the caller gets
  // `at` back with a block size of 0.
  int32_t end = at;
  *blockSize = 0;
  for (const auto& s : cue.segments) {
    if (s.end <= end)
      continue;
    if (s.first > end || !s.hostData || (*blockSize && s.blockSize != *blockSize))
      break;
    *blockSize = s.blockSize;
    end = s.end;
  }
  return end;
}

// Skips what the drive fills in itself.
int32_t NextHostBlock(const CueLayout& cue, int32_t at) {
  // A position inside host data comes back unchanged, one inside a drive-filled stretch moves to
  // the start of the next host segment, and one with no host data behind it becomes the lead-out,
  // which SynchronizeCache takes as the sign that the sheet is complete.
  for (const auto& s : cue.segments) {
    if (s.end > at && s.hostData)
      return std::max(at, s.first);
  }
  return cue.leadOut;
}

}  // namespace

void SendCueSheet(Unit& u, Command& c) {
  c.parameterList = true;
  const uint32_t length = Get24(c.cdb + 6);
  if (length != c.length) {
    u.Violate(c, sense::kDataPhaseError,
              "cue sheet length " + std::to_string(length) + " but " + std::to_string(c.length) +
                  " bytes sent");
    return;
  }
  if (u.pages().writeType() != kSessionAtOnce) {
    u.Violate(c, sense::kCommandSequenceError, "cue sheet while not writing session-at-once");
    return;
  }
  if (u.pages().testWrite())
    u.BeginSimulation();
  const Medium& m = u.disc();
  const auto next = m.nextTrack();
  if (!next || m.lastSessionOpen()) {
    u.Violate(c, sense::kCommandSequenceError, "no room for a new session");
    return;
  }
  // The text doubles as a failure flag: a sheet that parses but starts at the wrong pregap leaves
  // `cue` set, so both are tested before it is accepted.
  std::string why;
  auto cue = ParseCueSheet(c.data, length, next->session, next->number, m.capacity, &why);
  if (cue && cue->tracks.front().pregap != next->pregap)
    why = "the first track begins at " + std::to_string(cue->tracks.front().pregap) +
          " where this session's must begin at " + std::to_string(next->pregap);
  if (!cue || !why.empty()) {
    u.Violate(c, sense::kInvalidFieldInParameterList, why);
    return;
  }
  WriteState& ws = u.writeState();
  ws.cue = std::move(*cue);
  // If the drive fills -150 to -1 and host data begins at 0, the first write is expected at 0.
  ws.cueNext = NextHostBlock(*ws.cue, ws.cue->segments.front().first);
}

void WriteByCueSheet(Unit& u, Command& c, int32_t lba, int32_t count) {
  WriteState& ws = u.writeState();
  if (!ws.cue) {
    u.Violate(c, sense::kCommandSequenceError, "session-at-once write without a cue sheet");
    return;
  }
  const CueLayout& cue = *ws.cue;
  if (lba != ws.cueNext) {
    u.Violate(c, sense::kInvalidAddressForWrite,
              "write at " + std::to_string(lba) + " where the cue sheet expects " +
                  std::to_string(ws.cueNext));
    return;
  }
  // The sum is taken in 64 bits because WRITE(12) carries a 32-bit count.
  if (static_cast<int64_t>(lba) + count > cue.leadOut) {
    u.Violate(c, sense::kLbaOutOfRange, "write past the lead-out of the cue sheet");
    return;
  }
  uint32_t blockSize = 0;
  const int32_t runEnd = HostRunEnd(cue, lba, &blockSize);
  const uint32_t size = ModePages::BlockSize(u.pages().dataBlockType());
  if (size != blockSize) {
    u.Violate(c, sense::kIllegalModeForTrack,
              "blocks of " + std::to_string(size) + " bytes where the cue sheet's data form has " +
                  std::to_string(blockSize));
    return;
  }
  if (lba + count > runEnd) {
    u.Violate(c, sense::kInvalidAddressForWrite,
              "write runs into a stretch the drive fills in itself");
    return;
  }
  if (u.disc().anyWritten(lba, count)) {
    u.Violate(c, sense::kInvalidAddressForWrite, "block written twice");
    return;
  }
  // The returned flag can be ignored, since `allowed` already holds how many blocks get through.
  int32_t allowed = count;
  CheckStreaming(u, c, lba, count, size, &allowed);
  const Track* t = nullptr;
  // The last track whose pregap is at or before the block wins, so the tracks must be in ascending
  // order.
  for (const auto& track : cue.tracks) {
    if (lba >= track.pregap)
      t = &track;
  }
  const int32_t stored =
      StoreBlocks(u, c, lba, allowed, c.data, size, t ? t->mode : TrackMode::Audio);
  u.disc().markWritten(lba, stored);
  // Only stored blocks advance the position: 20 stored out of 32 at block 100 make 120 the next
  // expected address, unless the drive fills that one.
  ws.cueNext = NextHostBlock(cue, lba + stored);
}

// The caller must have made sure that a cue sheet is present, as it is dereferenced unchecked.
void EndCueSheetSession(Unit& u, Command& c) {
  WriteState& ws = u.writeState();
  Medium& m = u.disc();
  const auto next = m.nextTrack();
  if (next) {
    Session s;
    s.number = next->session;
    s.leadIn = next->leadIn;
    s.xa = u.pages().sessionFormat() == 0x20;
    m.sessions.push_back(s);
    for (const auto& t : ws.cue->tracks)
      m.tracks.push_back(t);
    const int32_t first = ws.cue->segments.front().first;
    // This also covers the stretches the drive filled, which WriteByCueSheet did not mark.
    m.markWritten(first, ws.cue->leadOut - first);
    m.closeSession(u.pages().finalizesOnClose());
  }
  // If the finished sheet stayed, the next SYNCHRONIZE CACHE would end the session again.
  ws.cue.reset();
  FinishSession(u, c);
}

}  // namespace emu::mmc
