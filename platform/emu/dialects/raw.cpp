// Units of the raw disc-at-once family: the MMC core's raw writing (write
// type 3, 2368-byte blocks with P-Q sub-channel from the start of the
// lead-in) is what they do; their profiles only say who they are and how
// fast they write.
#include "platform/emu/profiles.h"

namespace emu {

namespace {

// Raw writing from the lead-in on is how these units write disc-at-once;
// they take no cue sheet.
void RawUnit(UnitConfig& u) {
  u.rawWriting = true;
  u.discAtOnce = true;
}

void RawUnitTo4(UnitConfig& u) {
  RawUnit(u);
  u.writeSpeeds = {1, 2, 4};
}

void RawUnitTo8(UnitConfig& u) {
  RawUnit(u);
  u.writeSpeeds = {1, 2, 4, 8};
}

void RawUnitTo12(UnitConfig& u) {
  RawUnit(u);
  u.writeSpeeds = {1, 2, 4, 8, 12};
}

constexpr UnitProfile kProfiles[] = {
    {"Dev_Phi_PRW1208", "PHILIPS", "PCRW1208", &RawUnitTo12},
    {"Dev_Cyber_CW018", "CyberDrv", "CW018D CD-R/RW", &RawUnitTo8},
    {"Dev_Waitec_Shuttle", "WAITEC", "SHUTTLE", &RawUnitTo8},
    {"Dev_IDE_4x4x32", "IDE-CD", "R/RW 4x4x32", &RawUnitTo4},
    {"Dev_Phi_PRW404", "PHILIPS", "PCRW404", &RawUnitTo4},
    {"Dev_Philips3600", "PHILIPS", "CDD3600 CD-R/RW", &RawUnitTo4},
    {"Dev_HP3200", "HP", "CD-Writer+ 7200", &RawUnitTo4},
    {"Dev_Mitsumi4804USB", "MITSUMI", "CR-4804TE", &RawUnitTo4},
    {"Dev_Mitsumi4801", "MITSUMI", "CR-4801TE", &RawUnitTo4},
    {"Dev_Mitsumi4802", "MITSUMI", "CR-4802TE", &RawUnitTo4},
};

}  // namespace

std::span<const UnitProfile> RawProfiles() {
  return kProfiles;
}

}  // namespace emu
