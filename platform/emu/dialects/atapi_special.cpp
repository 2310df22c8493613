#include "platform/emu/dialects/atapi_special.h"

#include "platform/emu/bytes.h"
#include "platform/emu/dialects/ricoh_track_list.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

class RicohMp6200a final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    switch (c.cdb[0]) {
      case 0xEE:
        TrackListSession::BufferInformation(u, c);
        return true;
      case 0xED:
        if (Ready(u, c) && TrackListSession::LengthFits(u, c, Get16(c.cdb + 7)))
          list_.Take(u, c, Get16(c.cdb + 7), false, u.pages().testWrite());
        return true;
      case 0x2A:
        if (!Ready(u, c))
          return true;
        if (!list_.active()) {
          if (!u.config().write10OwnPosition)
            return false;
          WriteAtNextAddress(u, c);
        } else
          WriteInSession(u, c);
        return true;
      case 0xAA:
        // The SCSI MP6200 writes the session with WRITE(12), whose address
        // must be where the unit stands.
        if (!list_.active())
          return false;
        if (Ready(u, c))
          WriteInSession(u, c);
        return true;
      case 0x35:
        if (!list_.active())
          return false;
        if (Ready(u, c))
          EndSession(u, c);
        return true;
      default:
        return false;
    }
  }

 private:
  static bool Ready(Unit& u, Command& c) {
    const Sense ready = u.ReadySense();
    if (!ready.good())
      u.Fail(c, ready);
    return ready.good();
  }

  static int32_t CountOf(const Command& c) {
    return static_cast<int32_t>(c.cdb[0] == 0xAA ? Get32(c.cdb + 6) : Get16(c.cdb + 7));
  }

  // Track-at-once: the address field means nothing on this unit.
  static void WriteAtNextAddress(Unit& u, Command& c) {
    const auto nwa = u.disc().nextWritable();
    uint8_t cdb[10];
    std::copy(c.cdb, c.cdb + 10, cdb);
    Put32(cdb + 2, static_cast<uint32_t>(nwa.value_or(0)));
    const uint8_t* sent = c.cdb;
    c.cdb = cdb;
    mmc::Write10(u, c);
    c.cdb = sent;
  }

  void WriteInSession(Unit& u, Command& c) {
    std::optional<int32_t> named;
    if (c.cdb[0] == 0xAA)
      named = static_cast<int32_t>(Get32(c.cdb + 2));
    list_.Write(u, c, CountOf(c), named, [&c](bool) { return c.data; });
  }

  void EndSession(Unit& u, Command& c) {
    // A flush before the lead-out is through only empties the buffer.
    if (!list_.leadOutThrough())
      return;
    list_.End(u, c, u.pages().finalizesOnClose());
  }

  TrackListSession list_;
};

// The Delta units take the page their class sends back as it read it, and
// size session-at-once blocks by the cue sheet.
void DeltaUnit(UnitConfig& u) {
  u.saveablePages = false;
  u.cueBlockSizes = true;
}

// The Sony CDU928 writes at single and double speed and has a caddy.
void CaddyUnit(UnitConfig& u) {
  u.writeSpeeds = {1, 2};
  u.maxReadSpeed = 8;
  u.loadsTray = false;
}

// The Ricoh MP6200A takes back the page its class read (no saveable bit),
// writes where it stands, and has a disc-at-once of its own.
void RicohUnit(UnitConfig& u) {
  u.dialect = "atapi-special";
  u.saveablePages = false;
  u.write10OwnPosition = true;
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_Delta", "DELTA", "CR-2000", &DeltaUnit},
    {"Dev_MMP3Ver8RW", "HP", "CD-Writer+ 7100", &DeltaUnit},
    {"Dev_SonyCDU928", "SONY", "CD-R   CDU928E", &CaddyUnit},
    {"Dev_RicohMP6200A", "RICOH", "MP6200A", &RicohUnit},
};

}  // namespace

std::unique_ptr<Dialect> MakeAtapiSpecialDialect() {
  return std::make_unique<RicohMp6200a>();
}

std::span<const UnitProfile> AtapiSpecialProfiles() {
  return kProfiles;
}

}  // namespace emu
