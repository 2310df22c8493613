// READ(10), READ(12) and READ CD.
#include <cstring>
#include <optional>
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/subchannel.h"

namespace emu::mmc {

namespace {

constexpr uint32_t kUserBytes = 2048;
constexpr uint8_t kForm2 = 0x20;  // in the submode byte of a mode 2 subheader

// Checks that every block is recorded and of a kind the command may read.
bool Readable(Unit& u, Command& c, int32_t lba, int32_t count, int expectedType) {
  const Medium& m = u.disc();
  for (int32_t i = 0; i < count; ++i) {
    const Track* t = m.trackAt(lba + i);
    if (!t || !m.anyWritten(lba + i, 1)) {
      u.Fail(c, sense::kLbaOutOfRange, static_cast<uint32_t>(lba + i));
      return false;
    }
    const bool audio = t->mode == TrackMode::Audio;
    const bool fits = expectedType == 0 || (expectedType == 1 && audio) ||
                      (expectedType == 2 && t->mode == TrackMode::Mode1) ||
                      (expectedType >= 3 && t->mode == TrackMode::Mode2);
    if (!fits) {
      u.Fail(c, sense::kIllegalModeForTrack, static_cast<uint32_t>(lba + i));
      return false;
    }
  }
  return true;
}

// Where the 2048 user bytes of a recorded block begin: behind the header of
// mode 1, behind the subheader of mode 2 form 1 in an XA session; nullopt
// for blocks that carry no such data.
std::optional<size_t> UserDataOffset(const Medium& m, const Track& t, const uint8_t* sector) {
  if (t.mode == TrackMode::Mode1)
    return 16;
  const bool xa = m.sessions[static_cast<size_t>(t.session - 1)].xa;
  if (t.mode == TrackMode::Mode2 && xa && !(sector[18] & kForm2))
    return 24;
  return std::nullopt;
}

void ReadBlocks(Unit& u, Command& c, int32_t lba, int32_t count) {
  if (count == 0)
    return;
  if (c.length < static_cast<uint64_t>(count) * kUserBytes) {
    u.Violate(c, sense::kDataPhaseError, "read buffer smaller than the blocks asked for");
    return;
  }
  if (!Readable(u, c, lba, count, 0))
    return;
  const Medium& m = u.disc();
  std::vector<uint8_t> sector(kSectorBytes);
  for (int32_t i = 0; i < count; ++i) {
    u.store().Read(lba + i, sector.data());
    const auto offset = UserDataOffset(m, *m.trackAt(lba + i), sector.data());
    if (!offset) {
      u.Fail(c, sense::kIllegalModeForTrack, static_cast<uint32_t>(lba + i));
      return;
    }
    std::memcpy(c.data + static_cast<size_t>(i) * kUserBytes, sector.data() + *offset, kUserBytes);
  }
  c.transferred = static_cast<uint32_t>(count) * kUserBytes;
  u.writeState().lastRead = lba + count - 1;
}

// Formatted Q of a recorded block, as READ CD returns it.
void FormattedQ(const Medium& m, int32_t lba, uint8_t* q) {
  std::memset(q, 0, kPqBytes);
  const Track* t = m.trackAt(lba);
  if (!t)
    return;
  const bool pregap = lba < t->start;
  const Msf rel = LbaToMsf((pregap ? t->start - lba : lba - t->start) - kMsfOffset);
  const Msf abs = LbaToMsf(lba);
  q[0] = static_cast<uint8_t>(t->control << 4 | 1);
  q[1] = ToBcd(t->number);
  q[2] = ToBcd(pregap ? 0 : 1);
  q[3] = ToBcd(rel.minute);
  q[4] = ToBcd(rel.second);
  q[5] = ToBcd(rel.frame);
  q[7] = ToBcd(abs.minute);
  q[8] = ToBcd(abs.second);
  q[9] = ToBcd(abs.frame);
  Put16(q + 10, QCrc(q));
  q[15] = pregap ? 0x80 : 0;
}

// Raw P-W: P and Q spread over the 96 symbols, one bit each.
void RawPw(const uint8_t* q, uint8_t* out) {
  for (int i = 0; i < 96; ++i) {
    const bool qBit = q[i / 8] >> (7 - i % 8) & 1;
    out[i] = static_cast<uint8_t>((q[15] & 0x80 ? 0x80 : 0) | (qBit ? 0x40 : 0));
  }
}

// The stretches of a recorded block that the READ CD flags select, in their
// order on the disc: sync, header, the subheader of an XA sector, user data,
// and what follows it (EDC and ECC).
std::vector<std::pair<uint32_t, uint32_t>> Fields(const Medium& m, const Track& t,
                                                  const uint8_t* sector, uint8_t flags) {
  std::vector<std::pair<uint32_t, uint32_t>> out;
  if (t.mode == TrackMode::Audio) {
    if (flags & 0x10)
      out.emplace_back(0, kSectorBytes);
    return out;
  }
  const bool xa = t.mode == TrackMode::Mode2 && m.sessions[static_cast<size_t>(t.session - 1)].xa;
  const uint32_t user = xa ? 24 : 16;
  const uint32_t userBytes = t.mode == TrackMode::Mode1 ? kUserBytes
                             : !xa                      ? kSectorBytes - 16
                             : sector[18] & kForm2      ? 2324
                                                        : kUserBytes;
  if (flags & 0x80)
    out.emplace_back(0, 12);
  if (flags & 0x20)
    out.emplace_back(12, 4);
  if (flags & 0x40 && xa)
    out.emplace_back(16, 8);
  if (flags & 0x10)
    out.emplace_back(user, userBytes);
  if (flags & 0x08 && user + userBytes < kSectorBytes)
    out.emplace_back(user + userBytes, kSectorBytes - user - userBytes);
  return out;
}

uint32_t FieldBytes(const std::vector<std::pair<uint32_t, uint32_t>>& fields) {
  uint32_t n = 0;
  for (const auto& f : fields)
    n += f.second;
  return n;
}

}  // namespace

void Read10(Unit& u, Command& c) {
  ReadBlocks(u, c, static_cast<int32_t>(Get32(c.cdb + 2)), Get16(c.cdb + 7));
}

void Read12(Unit& u, Command& c) {
  ReadBlocks(u, c, static_cast<int32_t>(Get32(c.cdb + 2)), static_cast<int32_t>(Get32(c.cdb + 6)));
}

void ReadCd(Unit& u, Command& c) {
  const int expected = c.cdb[1] >> 2 & 0x07;
  const auto lba = static_cast<int32_t>(Get32(c.cdb + 2));
  const auto count = static_cast<int32_t>(Get24(c.cdb + 6));
  const uint8_t flags = c.cdb[9];
  const uint8_t sub = c.cdb[10] & 0x07;
  if (expected > 5 || (flags & 0x06) == 0x06 || (sub != 0 && sub != 1 && sub != 2 && sub != 4)) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  if (count == 0)
    return;
  if (!Readable(u, c, lba, count, expected))
    return;
  const Medium& m = u.disc();
  const uint32_t c2 = (flags & 0x06) == 0x02 ? 294 : (flags & 0x06) == 0x04 ? 296 : 0;
  const uint32_t subBytes = sub == 2 ? kPqBytes : sub ? 96 : 0;
  uint64_t total = 0;
  std::vector<uint8_t> sector(kSectorBytes);
  for (int32_t i = 0; i < count; ++i) {
    u.store().Read(lba + i, sector.data());
    total += FieldBytes(Fields(m, *m.trackAt(lba + i), sector.data(), flags)) + c2 + subBytes;
  }
  if (c.length < total) {
    u.Violate(c, sense::kDataPhaseError, "read buffer smaller than the blocks asked for");
    return;
  }
  uint8_t* out = c.data;
  for (int32_t i = 0; i < count; ++i) {
    const Track* t = m.trackAt(lba + i);
    u.store().Read(lba + i, sector.data());
    for (const auto& [offset, length] : Fields(m, *t, sector.data(), flags)) {
      std::memcpy(out, sector.data() + offset, length);
      out += length;
    }
    std::memset(out, 0, c2);
    out += c2;
    if (subBytes) {
      uint8_t q[kPqBytes];
      FormattedQ(m, lba + i, q);
      if (sub == 2)
        std::memcpy(out, q, kPqBytes);
      else if (sub == 1)
        RawPw(q, out);
      else
        std::memset(out, 0, 96);
      out += subBytes;
    }
  }
  c.transferred = static_cast<uint32_t>(total);
  u.writeState().lastRead = lba + count - 1;
}

}  // namespace emu::mmc
