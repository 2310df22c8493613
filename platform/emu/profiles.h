// Unit profiles: what real units of a model class say and do. A profile
// names the class, the inquiry identity of one of its units (a row of the
// engine's identification table that gives that class), its speeds, and the
// habits the class relies on. Each vendor family keeps its profiles beside
// its dialect module under dialects/.
#pragma once

#include <span>
#include <string_view>

#include "platform/emu/unit_config.h"

namespace emu {

struct UnitProfile {
  std::string_view className;
  std::string_view vendor;
  std::string_view product;
  // What sets this class's units apart from the default unit.
  void (*habits)(UnitConfig& unit);
};

// The profiles of each family.
std::span<const UnitProfile> CueProfiles();
std::span<const UnitProfile> AtapiSpecialProfiles();
std::span<const UnitProfile> RawProfiles();
std::span<const UnitProfile> Page5Profiles();
std::span<const UnitProfile> SonyCduProfiles();
std::span<const UnitProfile> JvcTeacProfiles();
std::span<const UnitProfile> ECommandProfiles();
std::span<const UnitProfile> YamahaProfiles();

const UnitProfile* FindProfile(std::string_view className);
// Identity and habits of the class's units on top of `unit`; false for a
// class without a profile.
bool ApplyProfile(std::string_view className, UnitConfig& unit);

}  // namespace emu
