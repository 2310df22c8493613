#include "platform/emu/dialects/yamaha.h"

#include <vector>

#include "platform/emu/bytes.h"
#include "platform/emu/dialects/atapi_special.h"
#include "platform/emu/dialects/cue.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

constexpr uint8_t kVendorSpeedPage = 0x20;
constexpr uint16_t kKbpsPerFactor = 176;
constexpr uint8_t kBlockDescriptorBytes = 8;

class YamahaDialect final : public Dialect {
 public:
  YamahaDialect() : trackList_(MakeAtapiSpecialDialect()), cueSheet_(MakeCueDialect()) {}

  bool Execute(Unit& u, Command& c) override {
    const UnitConfig& config = u.config();
    switch (c.cdb[0]) {
      case 0x5A:
        if (config.vendorSpeedPage && (c.cdb[2] & 0x3F) == kVendorSpeedPage) {
          VendorSpeedPage(u, c);
          return true;
        }
        break;
      case 0x52:
        if (config.blankAddressAtPregap && Ready(u, c)) {
          mmc::ReadTrackInformation(u, c);
          BlankAddressAtPregap(u, c);
        }
        if (config.blankAddressAtPregap)
          return true;
        break;
      case 0x25:
        if (config.capacityControlByte != 0 && c.cdb[9] == config.capacityControlByte) {
          if (Ready(u, c))
            SessionCapacity(u, c);
          return true;
        }
        break;
      default:
        break;
    }
    return trackList_->Execute(u, c) || cueSheet_->Execute(u, c);
  }

 private:
  static bool Ready(Unit& u, Command& c) {
    const Sense ready = u.ReadySense();
    if (!ready.good())
      u.Fail(c, ready);
    return ready.good();
  }

  // Page 20h: the write speed factor the unit runs at, behind the mode
  // header and the block descriptor.
  static void VendorSpeedPage(Unit& u, Command& c) {
    const bool descriptor = !(c.cdb[1] & 0x08) && u.config().blockDescriptors;
    std::vector<uint8_t> data(8 + (descriptor ? kBlockDescriptorBytes : 0), 0);
    if (descriptor) {
      data[7] = kBlockDescriptorBytes;
      Put24(&data[8 + 5], u.writeState().blockLength);
    }
    const auto factor = static_cast<uint8_t>(u.pages().writeKbps() / kKbpsPerFactor);
    const uint8_t page[4] = {kVendorSpeedPage, 0x02, factor, 0x00};
    data.insert(data.end(), page, page + sizeof page);
    Put16(&data[0], static_cast<uint32_t>(data.size() - 2));
    u.Answer(c, data.data(), data.size(), Get16(c.cdb + 7));
  }

  // On a blank disc the next writable address these units report is where
  // the first pregap begins.
  static void BlankAddressAtPregap(Unit& u, Command& c) {
    const Medium& m = u.disc();
    const auto next = m.nextTrack();
    if (c.check || c.transferred < 16 || !m.tracks.empty() || m.incompleteTrack() || !next ||
        next->number != 1)
      return;
    if (static_cast<int32_t>(Get32(c.data + 12)) == next->start)
      Put32(c.data + 12, static_cast<uint32_t>(next->pregap));
  }

  // With the vendor control byte: the last block a new session may use.
  static void SessionCapacity(Unit& u, Command& c) {
    uint8_t data[8];
    Put32(data, static_cast<uint32_t>(u.disc().capacity - 1));
    Put32(data + 4, 2048);
    u.Answer(c, data, sizeof data, sizeof data);
  }

  std::unique_ptr<Dialect> trackList_;
  std::unique_ptr<Dialect> cueSheet_;
};

// All of these are SCSI-2 units: they take REZERO UNIT and answer a read of
// blocks not yet written with blank check.

// The Yamaha units keep a page 05 of 0x36 bytes without the saveable bit,
// which their class reads, changes and sends back in MODE SELECT(6) behind
// a block descriptor; they make the first pregap when a WRITE without data
// asks for it, and finish the session by themselves once the host has
// written the last block the cue sheet names.
void YamahaUnit(UnitConfig& u) {
  u.dialect = "yamaha";
  u.scsi2 = true;
  u.writeSpeeds = {1, 2, 4};
  u.maxReadSpeed = 6;
  u.page05Length = 0x36;
  u.saveablePages = false;
  u.pregapByEmptyWrite = true;
  u.finishesSession = true;
}

// Units named without a 't' have a caddy, not a tray.
void YamahaCaddyUnit(UnitConfig& u) {
  YamahaUnit(u);
  u.loadsTray = false;
}

void YamahaDoubleSpeedUnit(UnitConfig& u) {
  YamahaCaddyUnit(u);
  u.writeSpeeds = {1, 2};
}

// The MP6200 sends back the page it read (no saveable bit), writes
// disc-at-once by the Ricoh track list, and tells the blocks a session may
// use by READ CAPACITY with the vendor control byte 40h.
void RicohUnit(UnitConfig& u) {
  u.dialect = "yamaha";
  u.scsi2 = true;
  u.writeSpeeds = {1, 2};
  u.maxReadSpeed = 6;
  u.saveablePages = false;
  u.capacityControlByte = 0x40;
}

// The Plextor units answer MODE SENSE(10) behind a block descriptor and
// report a blank disc's next writable address at the first pregap.
void PlextorUnit(UnitConfig& u) {
  u.dialect = "yamaha";
  u.scsi2 = true;
  u.writeSpeeds = {1, 2, 4};
  u.maxReadSpeed = 12;
  u.blockDescriptors = true;
  u.blankAddressAtPregap = true;
}

void Plextor8xUnit(UnitConfig& u) {
  PlextorUnit(u);
  u.writeSpeeds = {1, 2, 4, 6, 8};
  u.maxReadSpeed = 20;
}

// The 7502 keeps a page 05 of 0x36 bytes, answers MODE SENSE(10) behind a
// block descriptor and tells its speed in the vendor page 20h.
void Panasonic7502Unit(UnitConfig& u) {
  u.dialect = "yamaha";
  u.scsi2 = true;
  u.writeSpeeds = {1, 2, 4};
  u.maxReadSpeed = 8;
  u.page05Length = 0x36;
  u.blockDescriptors = true;
  u.vendorSpeedPage = true;
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_Yamaha400", "YAMAHA", "CDR400", &YamahaCaddyUnit},
    {"Dev_YamahaCDR200", "YAMAHA", "CDR200", &YamahaDoubleSpeedUnit},
    {"Dev_YamahaCRW4260", "YAMAHA", "CRW4260", &YamahaUnit},
    {"Dev_Yamaha4416", "YAMAHA", "CRW4416S", &YamahaUnit},
    {"Dev_RicohMP6200", "RICOH", "MP6200S", &RicohUnit},
    {"Dev_Plextor8220", "PLEXTOR", "CD-R   PX-W8220T", &Plextor8xUnit},
    {"Dev_Plextor412", "PLEXTOR", "CD-R   PX-R412C", &PlextorUnit},
    {"Dev_Panasonic7502", "MATSHITA", "CD-R   CW-7502", &Panasonic7502Unit},
};

}  // namespace

std::unique_ptr<Dialect> MakeYamahaDialect() {
  return std::make_unique<YamahaDialect>();
}

std::span<const UnitProfile> YamahaProfiles() {
  return kProfiles;
}

}  // namespace emu
