// WRITE(10), WRITE(12) in track-at-once, SYNCHRONIZE CACHE and CLOSE
// TRACK/SESSION; the session-at-once and raw paths live beside this file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

constexpr uint32_t kBlocksPerSecondAt1x = 75;
constexpr uint8_t kForm2 = 0x20;  // in the submode byte of a mode 2 subheader

TrackMode ModeOfBlockType(uint8_t type) {
  return type == 0 ? TrackMode::Audio : type == 8 ? TrackMode::Mode1 : TrackMode::Mode2;
}

void WriteTrackAtOnce(Unit& u, Command& c, int32_t lba, int32_t count, uint32_t size) {
  Medium& m = u.disc();
  const auto nwa = m.nextWritable();
  if (!nwa) {
    u.Violate(c, sense::kInvalidAddressForWrite, "the disc takes no more tracks");
    return;
  }
  if (lba != *nwa) {
    u.Violate(c, sense::kInvalidAddressForWrite,
              "write at " + std::to_string(lba) + " where the next writable address is " +
                  std::to_string(*nwa));
    return;
  }
  // The track's run-out must end before the last possible lead-out start.
  if (static_cast<int64_t>(lba) + count + kRunOutBlocks > m.capacity) {
    u.Violate(c, sense::kLbaOutOfRange, "write leaves no room for the run-out before the lead-out");
    return;
  }
  if (m.anyWritten(lba, count)) {
    u.Violate(c, sense::kInvalidAddressForWrite, "block written twice");
    return;
  }
  const ModePages& p = u.pages();
  const TrackMode mode = ModeOfBlockType(p.dataBlockType());
  Track* open = m.incompleteTrack();
  if (open && open->mode != mode) {
    u.Violate(c, sense::kIllegalModeForTrack,
              "data block type changes inside track " + std::to_string(open->number));
    return;
  }
  // Bit 2 of the track mode says data; audio blocks in a data track (or the
  // reverse) make a track no reader can play.
  if (!open && ((p.trackMode() & 0x04) != 0) != (mode != TrackMode::Audio)) {
    u.Violate(c, sense::kIllegalModeForTrack, "track mode does not fit the data block type");
    return;
  }
  int32_t allowed = count;
  const bool whole = CheckStreaming(u, c, lba, count, size, &allowed);
  Track& t = open ? *open : m.openTrack(mode, p.trackMode());
  if (!open && p.sessionFormat() == 0x20)
    m.sessions.back().xa = true;
  const int32_t stored = StoreBlocks(u, c, lba, allowed, c.data, size, mode);
  t.length += stored;
  m.markWritten(lba, stored);
  if (!whole || stored < allowed)
    t.damaged = true;
}

void Write(Unit& u, Command& c, int32_t lba, int32_t count) {
  c.blockWrite = true;
  c.firstBlock = lba;
  c.blockCount = count;
  const ModePages& p = u.pages();
  // A unit that sizes session-at-once blocks by the cue sheet checks the
  // length against the sheet's data form where it places them.
  const bool sizedByCue = p.writeType() == kSessionAtOnce && u.config().cueBlockSizes;
  const uint32_t size = ModePages::BlockSize(p.dataBlockType());
  if (!sizedByCue && static_cast<uint64_t>(count) * size != c.length) {
    u.Violate(c, sense::kDataPhaseError,
              std::to_string(count) + " blocks of " + std::to_string(size) + " bytes but " +
                  std::to_string(c.length) + " bytes sent");
    return;
  }
  if (count == 0)
    return;
  if (u.disc().finalized) {
    u.Violate(c, sense::kInvalidAddressForWrite, "write to a finalized disc");
    return;
  }
  if (p.testWrite())
    u.BeginSimulation();
  switch (p.writeType()) {
    case kTrackAtOnce:
      WriteTrackAtOnce(u, c, lba, count, size);
      return;
    case kSessionAtOnce:
      WriteByCueSheet(u, c, lba, count);
      return;
    case kRaw:
      WriteRaw(u, c, lba, count);
      return;
    default:
      u.Violate(c, sense::kCommandSequenceError, "packet writing is not supported");
  }
}

// How long writing the lead-in and lead-out of a session takes at the
// chosen speed; instant without the speed model.
uint64_t FixationMs(Unit& u, int session) {
  if (!u.buffer())
    return 0;
  const uint64_t blocks =
      kLeadInBlocks + (session == 1 ? kFirstLeadOutBlocks : kLaterLeadOutBlocks);
  const uint64_t factor = u.pages().writeKbps() / 176;
  return blocks * 1000 / (kBlocksPerSecondAt1x * (factor ? factor : 1));
}

// A medium error at the first block the store lost; the blocks of this
// command before it are on the disc.
int32_t Lost(Unit& u, Command& c, int32_t lba, int32_t count) {
  const int32_t first = u.store().firstLost();
  u.StorageFailed(c, first);
  return std::clamp(first - lba, 0, count);
}

void Wait(Unit& u, bool immediate, uint64_t ms, const Sense& busy) {
  if (ms == 0)
    return;
  if (immediate)
    u.BusyUntil(u.clock().NowMs() + ms, busy);
  else
    u.clock().SleepMs(static_cast<uint32_t>(ms));
}

}  // namespace

void SaveOrFail(Unit& u, Command& c, bool onDisk) {
  if (u.TakeImage(c) && !u.SaveImage(onDisk))
    u.Fail(c, sense::kWriteError);
}

void FinishSession(Unit& u, Command& c) {
  if (u.simulating())
    u.EndSimulation();
  else
    SaveOrFail(u, c, true);
  u.ReleaseImage();
}

int32_t StoreBlocks(Unit& u, Command& c, int32_t lba, int32_t count, const uint8_t* data,
                    uint32_t size, TrackMode mode) {
  if (u.simulating())
    return count;
  // A vendor dialect's own write command gets the image here.
  if (!u.TakeImage(c))
    return 0;
  // Audio, and data sectors the host sent whole with their sync and header,
  // go onto the disc as they are, the command's blocks in one run.
  if (mode == TrackMode::Audio || size == kSectorBytes) {
    if (u.store().WriteRun(lba, data, count))
      return count;
    return Lost(u, c, lba, count);
  }
  std::vector<uint8_t> sector(kSectorBytes);
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* block = data + static_cast<size_t>(i) * size;
    // A shorter data block gets the sync pattern and header the drive adds.
    std::memset(sector.data(), 0, kSectorBytes);
    std::memset(sector.data() + 1, 0xFF, 10);
    const Msf t = LbaToMsf(lba + i);
    sector[12] = ToBcd(t.minute);
    sector[13] = ToBcd(t.second);
    sector[14] = ToBcd(t.frame);
    sector[15] = mode == TrackMode::Mode1 ? 1 : 2;
    uint8_t* body = sector.data() + 16;
    // Mode 2 blocks of 2048 (form 1) and 2324 (form 2) bytes come without
    // the subheader: the drive writes it twice from page 05, the form bit
    // of its submode set to the block's form.
    if (mode == TrackMode::Mode2 && (size == 2048 || size == 2324)) {
      for (int copy = 0; copy < 2; ++copy) {
        std::memcpy(body + 4 * copy, u.pages().subheader(), 4);
        body[4 * copy + 2] =
            static_cast<uint8_t>((body[4 * copy + 2] & ~kForm2) | (size == 2324 ? kForm2 : 0));
      }
      body += 8;
    }
    std::memcpy(body, block, std::min<uint32_t>(size, kSectorBytes - 16));
    if (!u.store().Write(lba + i, sector.data()))
      return Lost(u, c, lba, count);
  }
  return count;
}

bool CheckStreaming(Unit& u, Command& c, int32_t lba, int32_t count, uint32_t size,
                    int32_t* allowed) {
  WriteState& ws = u.writeState();
  if (const auto limit = u.faults().WriteLimit(ws.blocksWritten, count)) {
    *allowed = static_cast<int32_t>(*limit - ws.blocksWritten);
    ws.blocksWritten = *limit;
    u.Fail(c, sense::kLossOfStreaming, static_cast<uint32_t>(lba + *allowed));
    return false;
  }
  if (DriveBuffer* b = u.buffer()) {
    if (b->Fill(static_cast<uint64_t>(count) * size)) {
      u.NoteUnderrun();
      if (!u.pages().bufferUnderrunFree()) {
        *allowed = 0;
        u.Violate(c, sense::kLossOfStreaming,
                  "buffer underrun before block " + std::to_string(lba));
        return false;
      }
    }
  }
  ws.blocksWritten += count;
  *allowed = count;
  return true;
}

void Write10(Unit& u, Command& c) {
  Write(u, c, static_cast<int32_t>(Get32(c.cdb + 2)), Get16(c.cdb + 7));
}

void Write12(Unit& u, Command& c) {
  Write(u, c, static_cast<int32_t>(Get32(c.cdb + 2)), static_cast<int32_t>(Get32(c.cdb + 6)));
}

void SynchronizeCache(Unit& u, Command& c) {
  const bool immediate = c.cdb[1] & 0x02;
  if (DriveBuffer* b = u.buffer()) {
    Wait(u, immediate, b->DrainMs(), sense::kLongWriteInProgress);
    b->EndStream();
  }
  // What the cache still holds goes onto the disc now, or the host hears
  // that it could not.
  if (!u.store().Flush()) {
    u.StorageFailed(c, u.store().firstLost());
    return;
  }
  WriteState& ws = u.writeState();
  Medium& m = u.disc();
  // In track-at-once the drive ends the track it was writing, run-out and
  // all, once its buffer is on the disc.
  const Track* open = m.incompleteTrack();
  if (u.pages().writeType() == kTrackAtOnce && open && open->length > 0) {
    m.closeTrack(true);
    if (!u.simulating())
      SaveOrFail(u, c);
  }
  if (ws.cue && ws.cueNext >= ws.cue->leadOut)
    EndCueSheetSession(u, c);
  else if (ws.raw && ws.raw->leadOutSeen())
    EndRawSession(u, c);
}

void CloseTrackSession(Unit& u, Command& c) {
  const bool immediate = c.cdb[1] & 0x01;
  const uint8_t function = c.cdb[2] & 0x07;
  const int number = Get16(c.cdb + 4);
  // With the test write bit set the drive only simulates the fixation, even
  // of a session it wrote for real.
  if (u.pages().testWrite())
    u.BeginSimulation();
  Medium& m = u.disc();
  // What is still in the buffer goes onto the disc before anything is closed.
  uint64_t drainMs = 0;
  if (DriveBuffer* b = u.buffer()) {
    drainMs = b->DrainMs();
    b->EndStream();
  }
  if (function == 1) {
    const Track* open = m.incompleteTrack();
    const Track* named = m.track(number);
    if (open && open->number == number) {
      Wait(u, immediate, drainMs, sense::kLongWriteInProgress);
      m.closeTrack(true);
    } else if (!named || !named->complete)
      u.Fail(c, sense::kInvalidFieldInCdb);
    if (!c.check && !u.simulating())
      SaveOrFail(u, c);
    return;
  }
  if (function != 2) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  if (!m.lastSessionOpen()) {
    u.Fail(c, sense::kCommandSequenceError);
    return;
  }
  const int session = m.sessions.back().number;
  m.closeSession(u.pages().finalizesOnClose());
  Wait(u, immediate, drainMs + FixationMs(u, session), sense::kOperationInProgress);
  FinishSession(u, c);
}

}  // namespace emu::mmc
