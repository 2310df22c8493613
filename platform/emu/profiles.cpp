/*
 * Looks a class name up by exact, case-sensitive match in the families' tables, one after the
 * other, so the first match wins, and lays the profile found over a unit description.
 */
#include "platform/emu/profiles.h"

namespace emu {

namespace {

using Family = std::span<const UnitProfile> (*)();
constexpr Family kFamilies[] = {
    &CueProfiles,     &AtapiSpecialProfiles, &RawProfiles,      &Page5Profiles,
    &SonyCduProfiles, &JvcTeacProfiles,      &ECommandProfiles, &YamahaProfiles,
};

}  // namespace

const UnitProfile* FindProfile(std::string_view className) {
  for (Family family : kFamilies) {
    for (const UnitProfile& profile : family()) {
      if (profile.className == className)
        return &profile;
    }
  }
  return nullptr;
}

bool ApplyProfile(std::string_view className, UnitConfig& unit) {
  const UnitProfile* profile = FindProfile(className);
  if (profile == nullptr)
    return false;
  unit.vendor = std::string(profile->vendor);
  unit.product = std::string(profile->product);
  // Runs last, so the habits see the new identity and may change it.
  profile->habits(unit);
  return true;
}

}  // namespace emu
