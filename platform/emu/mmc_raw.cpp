// Raw writing: 2352-byte blocks with 16 bytes of P-Q sub-channel, from the
// start of the lead-in through the lead-out, all of it made by the host.
#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

constexpr uint32_t kRawBlockBytes = kSectorBytes + kPqBytes;

}  // namespace

void WriteRaw(Unit& u, Command& c, int32_t lba, int32_t count) {
  WriteState& ws = u.writeState();
  Medium& m = u.disc();
  if (!ws.raw) {
    const auto next = m.nextTrack();
    if (!next || m.lastSessionOpen()) {
      u.Violate(c, sense::kInvalidAddressForWrite, "no room for a new session");
      return;
    }
    if (lba != next->leadIn) {
      u.Violate(c, sense::kInvalidAddressForWrite,
                "raw writing starts at " + std::to_string(lba) + ", not at the lead-in start " +
                    std::to_string(next->leadIn));
      return;
    }
    ws.raw.emplace(lba, next->session, next->number);
    ws.rawNext = lba;
  }
  if (lba != ws.rawNext) {
    u.Violate(c, sense::kInvalidAddressForWrite,
              "write at " + std::to_string(lba) + " where the next raw block is " +
                  std::to_string(ws.rawNext));
    return;
  }
  if (static_cast<int64_t>(lba) + count > m.capacity + kFirstLeadOutBlocks) {
    u.Violate(c, sense::kLbaOutOfRange, "raw write past the end of the disc");
    return;
  }
  int32_t allowed = count;
  CheckStreaming(u, c, lba, count, kRawBlockBytes, &allowed);
  int32_t stored = 0;
  for (; stored < allowed; ++stored) {
    const uint8_t* block = c.data + static_cast<size_t>(stored) * kRawBlockBytes;
    // The image ends where the table of contents puts the lead-out: its
    // first block is no more part of it than the rest.
    const bool leadOut = ws.raw->leadOutSeen() || IsLeadOutQ(block + kSectorBytes);
    if (lba + stored >= kStoreOrigin && !leadOut && !u.simulating() &&
        !u.store().Write(lba + stored, block)) {
      u.StorageFailed(c, u.store().firstLost());
      break;
    }
    ws.raw->Block(lba + stored, block + kSectorBytes);
  }
  ws.rawNext = lba + stored;
}

void EndRawSession(Unit& u, Command& c) {
  WriteState& ws = u.writeState();
  Medium& m = u.disc();
  const auto tracks = ws.raw->Finish();
  for (const auto& finding : ws.raw->findings())
    u.RecordViolation(c.cdb[0], "raw sub-channel: " + finding);
  // The drive writes whatever the host sends, but a lead-out that begins
  // after the disc's last possible lead-out start may not be readable.
  if (ws.raw->leadOutSeen() && ws.raw->leadOut() > m.capacity)
    u.RecordViolation(c.cdb[0], "raw lead-out at " + std::to_string(ws.raw->leadOut()) +
                                    " begins past the last possible lead-out start " +
                                    std::to_string(m.capacity));
  u.AddRawCheck(ws.raw->findings(), ws.raw->Report());
  const auto next = m.nextTrack();
  if (next && !tracks.empty()) {
    Session s;
    s.number = next->session;
    s.leadIn = next->leadIn;
    m.sessions.push_back(s);
    for (const auto& t : tracks)
      m.tracks.push_back(t);
    m.markWritten(tracks.front().pregap, ws.raw->leadOut() - tracks.front().pregap);
    m.sessions.back().closed = false;
    m.closeSession(u.pages().finalizesOnClose());
    m.sessions.back().leadOut = ws.raw->leadOut();
  }
  ws.raw.reset();
  FinishSession(u, c);
}

}  // namespace emu::mmc
