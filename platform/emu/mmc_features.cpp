// GET CONFIGURATION: the profile and the features of a CD recorder.
#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"

namespace emu::mmc {

namespace {

constexpr uint16_t kProfileCdRom = 0x0008;
constexpr uint16_t kProfileCdR = 0x0009;
constexpr uint8_t kPersistent = 0x02;
constexpr uint8_t kCurrent = 0x01;

// The body leaves out the four descriptor bytes (code, flags, length), which GetConfiguration puts
// in front of it.
struct Feature {
  uint16_t code;
  bool current;
  std::vector<uint8_t> body;
};

// The list is built in ascending code order, and GetConfiguration sends it in that order without
// sorting.
std::vector<Feature> Features(Unit& u) {
  const UnitConfig& cfg = u.config();
  // A disc lying in an open tray does not count, so the features that depend on it are listed but
  // not current.
  const bool disc = u.hasMedium() && !u.trayOpen();
  std::vector<Feature> out;
  out.push_back({0x0000,
                 true,
                 {static_cast<uint8_t>(kProfileCdR >> 8), kProfileCdR & 0xFF,
                  static_cast<uint8_t>(disc ? 1 : 0), 0, static_cast<uint8_t>(kProfileCdRom >> 8),
                  kProfileCdRom & 0xFF, 0, 0}});
  out.push_back({0x0001, true, {0, 0, 0, 2, 0, 0, 0, 0}});  // ATAPI
  out.push_back({0x0003, true, {static_cast<uint8_t>((cfg.loadsTray ? 0x20 : 0) | 0x09), 0, 0, 0}});
  out.push_back({0x001E, disc, {0, 0, 0, 0}});
  // Data block types 0 and 8 to 13 in track-at-once, with test write and
  // underrun-free recording.
  out.push_back({0x002D, disc, {0x44, 0, 0x3F, 0x01}});
  // Units with neither mode leave the feature out altogether. With both, the first byte is 0x44 |
  // 0x20 | 0x18 = 0x7C.
  if (cfg.discAtOnce || cfg.rawWriting) {
    const uint8_t kinds =
        static_cast<uint8_t>(0x44 | (cfg.discAtOnce ? 0x20 : 0) | (cfg.rawWriting ? 0x18 : 0));
    out.push_back({0x002E, disc, {kinds, 0x00, 0x10, 0x00}});  // cue sheets up to 4 kB
  }
  return out;
}

}  // namespace

void GetConfiguration(Unit& u, Command& c) {
  const uint8_t rt = c.cdb[1] & 0x03;
  const uint16_t from = Get16(c.cdb + 2);
  if (rt == 3) {
    u.Fail(c, sense::kInvalidFieldInCdb);
    return;
  }
  const bool disc = u.hasMedium() && !u.trayOpen();
  std::vector<uint8_t> data(8, 0);
  Put16(&data[6], disc ? kProfileCdR : 0);
  for (const Feature& f : Features(u)) {
    // Type 0 takes all features from the starting code on, type 1 only the current ones among
    // them, and type 2 just the one with that code. If none match, the header alone is the answer,
    // not an error.
    const bool wanted = rt == 2 ? f.code == from : f.code >= from && (rt == 0 || f.current);
    if (!wanted)
      continue;
    const uint8_t flags =
        static_cast<uint8_t>(kPersistent * (f.code <= 0x0003) | (f.current ? kCurrent : 0));
    data.insert(data.end(), {static_cast<uint8_t>(f.code >> 8), static_cast<uint8_t>(f.code), flags,
                             static_cast<uint8_t>(f.body.size())});
    data.insert(data.end(), f.body.begin(), f.body.end());
  }
  // Filled in last, once the size is known, and without its own four bytes: a bare header gives 4.
  Put32(&data[0], static_cast<uint32_t>(data.size() - 4));
  u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
}

}  // namespace emu::mmc
