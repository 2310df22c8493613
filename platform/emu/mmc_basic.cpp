// Status, identity, tray and speed commands.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

// The kB/s of one speed factor. CDB and mode page speeds are multiples of it, so 4x is 704.
constexpr uint16_t kKbpsPerFactor = 176;
constexpr uint16_t kMaximumSpeed = 0xFFFF;

// Fills the field with spaces first, then copies at most width characters without a terminator:
// five characters in a field of 8 leave three trailing spaces, and longer text is cut.
void PutText(uint8_t* out, const std::string& text, size_t width) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), std::min(text.size(), width));
}

}  // namespace

// The body is empty because the command table marks this opcode as needing a disc, so the
// readiness check has already passed when it runs.
void TestUnitReady(Unit&, Command&) {}

// Moves the head to block 0; nothing to do here but to refuse it on units
// that never had the command.
void RezeroUnit(Unit& u, Command& c) {
  if (!u.config().scsi2) {
    u.Fail(c, sense::kInvalidOpcode);
    return;
  }
  // The table asks for no disc here, so that the opcode is refused first on units without the
  // command, whatever state the medium is in.
  const Sense ready = u.ReadySense();
  if (!ready.good())
    u.Fail(c, ready);
}

void RequestSense(Unit& u, Command& c) {
  std::optional<uint32_t> information;
  const Sense s = u.TakeRequestSense(&information);
  uint8_t data[18] = {};
  // The top bit tells the host that bytes 3 to 6 hold an information value; without one they stay
  // zero.
  data[0] = information ? 0xF0 : 0x70;
  data[2] = s.key;
  if (information)
    Put32(data + 3, *information);
  data[7] = 10;
  data[12] = s.asc;
  data[13] = s.ascq;
  u.Answer(c, data, sizeof data, c.cdb[4]);
}

void Inquiry(Unit& u, Command& c) {
  if ((c.cdb[1] & 0x01) || c.cdb[2] != 0) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  const UnitConfig& cfg = u.config();
  uint8_t data[36] = {};
  data[0] = static_cast<uint8_t>(cfg.deviceType & 0x1F);
  data[1] = 0x80;  // removable medium
  data[3] = 0x02;
  // Counts the bytes that follow this one: 36 - 5 = 31.
  data[4] = sizeof data - 5;
  PutText(data + 8, cfg.vendor, 8);
  PutText(data + 16, cfg.product, 16);
  PutText(data + 32, cfg.revision, 4);
  u.Answer(c, data, sizeof data, Get16(c.cdb + 3));
}

void StartStopUnit(Unit& u, Command& c) {
  const bool start = c.cdb[4] & 0x01;
  const bool loadEject = c.cdb[4] & 0x02;
  // Without the load/eject bit the host only asks to spin up or down, which changes nothing here
  // and succeeds.
  if (!loadEject)
    return;
  if (!start) {
    if (u.preventRemoval) {
      u.Fail(c, sense::kRemovalPrevented);
      return;
    }
    u.OpenTray();
    return;
  }
  // A slot or a tray that only opens cannot pull the disc in by itself.
  if (!u.config().loadsTray) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  u.CloseTray();
}

void PreventAllow(Unit& u, Command& c) {
  u.preventRemoval = c.cdb[4] & 0x01;
}

void ReadCapacity(Unit& u, Command& c) {
  const Medium& m = u.disc();
  // The host gets the address of the last block, not a count: a last track whose end() is 1000
  // gives 999, and a disc without tracks gives 0.
  const int32_t last = m.tracks.empty() ? 0 : m.tracks.back().end() - 1;
  uint8_t data[8];
  Put32(data, static_cast<uint32_t>(std::max(last, 0)));
  Put32(data + 4, 2048);
  u.Answer(c, data, sizeof data, sizeof data);
}

void SetCdSpeed(Unit& u, Command& c) {
  const uint16_t readAsked = Get16(c.cdb + 2);
  const uint16_t writeAsked = Get16(c.cdb + 4);
  const auto& speeds = u.config().writeSpeeds;
  // The drive takes the fastest speed it has that does not exceed the one
  // asked for, and its slowest when asked for less.
  int write = speeds.front();
  // The last match wins, so the list must be in ascending order, and front() needs it not to be
  // empty. With 4, 8 and 16 and 1500 asked for, 704 and 1408 fit but 2816 does not, which leaves
  // 8x.
  for (const int factor : speeds) {
    if (writeAsked == kMaximumSpeed || factor * kKbpsPerFactor <= writeAsked)
      write = factor;
  }
  const int maxRead = u.config().maxReadSpeed;
  const int read =
      readAsked == kMaximumSpeed ? maxRead : std::clamp(readAsked / kKbpsPerFactor, 1, maxRead);
  u.pages().SetSpeeds(static_cast<uint16_t>(read * kKbpsPerFactor),
                      static_cast<uint16_t>(write * kKbpsPerFactor));
  if (DriveBuffer* b = u.buffer())
    b->SetSpeed(write * kKbpsPerFactor * 1000u);
}

void ReadBufferCapacity(Unit& u, Command& c) {
  if (c.cdb[1] & 0x01) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  DriveBuffer* b = u.buffer();
  const uint32_t size = u.config().bufferKb * 1024;
  // The level is capped at the reported size so that the subtraction below cannot wrap. A unit
  // without a buffer reports all of it free.
  const uint32_t used = b ? static_cast<uint32_t>(std::min<uint64_t>(b->level(), size)) : 0;
  uint8_t data[12] = {};
  Put16(data, 10);
  Put32(data + 4, size);
  Put32(data + 8, size - used);
  u.Answer(c, data, sizeof data, Get16(c.cdb + 7));
}

}  // namespace emu::mmc
