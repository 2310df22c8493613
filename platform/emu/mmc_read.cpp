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
constexpr uint8_t kSubmodeForm2 = 0x20;  // in the submode byte of a mode 2 subheader

// The kind of a recorded block, in the codes of READ CD's expected sector
// type: mode 2 blocks of an XA session carry their form in the submode.
enum SectorType : int { kCdda = 1, kMode1 = 2, kFormless = 3, kForm1 = 4, kForm2 = 5 };

SectorType TypeOf(const Medium& m, const Track& t, const uint8_t* sector) {
  if (t.mode == TrackMode::Audio)
    return kCdda;
  if (t.mode == TrackMode::Mode1)
    return kMode1;
  if (!m.sessions[static_cast<size_t>(t.session - 1)].xa)
    return kFormless;
  return sector[18] & kSubmodeForm2 ? kForm2 : kForm1;
}

// Checks that every block is recorded and of the type the command may read
// (0: any).
bool Readable(Unit& u, Command& c, int32_t lba, int32_t count, int expectedType) {
  const Medium& m = u.disc();
  std::vector<uint8_t> sector(kSectorBytes);
  for (int32_t i = 0; i < count; ++i) {
    const Track* t = m.trackAt(lba + i);
    if (!t || !m.anyWritten(lba + i, 1)) {
      const bool blank = u.config().scsi2 && lba + i >= 0 && lba + i < m.capacity;
      u.Fail(c, blank ? sense::kBlankCheck : sense::kLbaOutOfRange, static_cast<uint32_t>(lba + i));
      return false;
    }
    u.store().Read(lba + i, sector.data());
    if (expectedType != 0 && TypeOf(m, *t, sector.data()) != expectedType) {
      u.Fail(c, sense::kIllegalModeForTrack, static_cast<uint32_t>(lba + i));
      return false;
    }
  }
  return true;
}

// Where the 2048 user bytes of a recorded block begin: behind the header of
// mode 1, behind the subheader of mode 2 form 1; nullopt for blocks that
// carry no such data.
std::optional<size_t> UserDataOffset(const Medium& m, const Track& t, const uint8_t* sector) {
  const SectorType type = TypeOf(m, t, sector);
  if (type == kMode1)
    return 16;
  if (type == kForm1)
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
  const SectorType type = TypeOf(m, t, sector);
  if (type == kCdda) {
    if (flags & 0x10)
      out.emplace_back(0, kSectorBytes);
    return out;
  }
  const bool xa = type == kForm1 || type == kForm2;
  const uint32_t user = xa ? 24 : 16;
  const uint32_t userBytes = type == kFormless ? kSectorBytes - 16
                             : type == kForm2  ? 2324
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
