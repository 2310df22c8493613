#include "platform/emu/dialects/page5.h"

#include "platform/emu/bytes.h"
#include "platform/emu/mmc_commands.h"
#include "platform/emu/profiles.h"

namespace emu {

namespace {

constexpr uint8_t kReadTrackInformation = 0x52;
constexpr size_t kValidByte = 7;
constexpr uint8_t kNextWritableValid = 0x01;
constexpr size_t kNextWritableAt = 12;

class Page5Dialect final : public Dialect {
 public:
  bool Execute(Unit& u, Command& c) override {
    const int offset = u.config().nextWritableOffset;
    if (c.cdb[0] != kReadTrackInformation || offset == 0 || c.cdbLength < 10 ||
        c.direction != DataDirection::In)
      return false;
    const Sense ready = u.ReadySense();
    if (!ready.good()) {
      u.Fail(c, ready);
      return true;
    }
    mmc::ReadTrackInformation(u, c);
    if (c.check || c.transferred < kNextWritableAt + 4 ||
        !(c.data[kValidByte] & kNextWritableValid))
      return true;
    // Where the next track goes on a disc that holds one already, reported
    // late; a blank disc's address 0 comes as it is.
    const uint32_t next = Get32(c.data + kNextWritableAt);
    if (next != 0)
      Put32(c.data + kNextWritableAt, next + static_cast<uint32_t>(offset));
    return true;
  }
};

// The habits below are what the family's classes rely on.

// A SCSI unit on an adapter with eight targets: it takes the REZERO UNIT the
// classes send before a track's page, and answers blank check on blocks not
// yet written; page 05 comes right behind the mode header.
void ScsiUnit(UnitConfig& u) {
  u.dialect = "page5";
  u.adapterId = "SCSI";
  u.maxTargets = 8;
  u.scsi2 = true;
}

// Units whose class reads page 05 and page 2A behind an eight-byte block
// descriptor in MODE SENSE(10).
void DescriptorUnit(UnitConfig& u) {
  ScsiUnit(u);
  u.blockDescriptors = true;
}

void GenericBp4(UnitConfig& u) {
  DescriptorUnit(u);
  u.writeSpeeds = {1, 2, 4, 6, 8, 10, 12, 14, 16};
}

void PlextorW1210(UnitConfig& u) {
  DescriptorUnit(u);
  u.writeSpeeds = {1, 2, 4, 6, 8, 10, 12};
}

// The Sanyo units report the next writable address 75 blocks late.
void SanyoR800(UnitConfig& u) {
  DescriptorUnit(u);
  u.writeSpeeds = {1, 2, 4, 6, 8};
  u.nextWritableOffset = 75;
}

void UpTo2(UnitConfig& u) {
  ScsiUnit(u);
  u.writeSpeeds = {1, 2};
}

void UpTo4(UnitConfig& u) {
  ScsiUnit(u);
  u.writeSpeeds = {1, 2, 4};
}

void UpTo8(UnitConfig& u) {
  ScsiUnit(u);
  u.writeSpeeds = {1, 2, 4, 6, 8};
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_Generic_CRD_BP4", "GENERIC", "CRD-BP4", &GenericBp4},
    {"Dev_Toshiba_SDR1002", "TOSHIBA", "DVD-ROM SD-R1002", &UpTo4},
    {"Dev_Plextor_PX_W1210S", "PLEXTOR", "CD-R   PX-W1210S", &PlextorW1210},
    {"Dev_JVC2082", "JVC", "XR-W2082", &UpTo2},
    {"Dev_SanyoR800", "SANYO", "CD-R CRD-R800S", &SanyoR800},
    {"Dev_HP9200", "HP", "CD-Writer+ 9200", &UpTo8},
    {"Dev_Panasonic7585", "MATSHITA", "CD-RW  CW-7585", &UpTo8},
    {"Dev_Panasonic7582", "MATSHITA", "CD-R   CW-7582", &UpTo4},
};

}  // namespace

std::unique_ptr<Dialect> MakePage5Dialect() {
  return std::make_unique<Page5Dialect>();
}

std::span<const UnitProfile> Page5Profiles() {
  return kProfiles;
}

}  // namespace emu
