/*
 * Keeps integers and strings in the current user's hive, below Software and the given key, with a
 * child key per section. SetRegistryKey has to come first: while HasKey() is false, reads give the
 * fallback and writes return false without touching the store.
 */
#include "wizard/core/app_settings.h"

namespace tesmond {

using platform::Hive;

AppSettings::AppSettings() = default;

// An empty directory selects the platform's own settings directory.
AppSettings::AppSettings(std::string storeDirectory)
    : store_(storeDirectory.empty() ? platform::SettingsDirectory() : std::move(storeDirectory)) {}

void AppSettings::SetRegistryKey(std::string_view registryKey) {
  key_ = platform::KeyPath(std::string("Software\\") + std::string(registryKey));
}

int32_t AppSettings::ReadInt(std::string_view section, std::string_view name,
                             int32_t fallback) const {
  uint32_t value = 0;
  if (!HasKey() || !store_.GetDword(Hive::kCurrentUser, key_.Child(section), name, &value).ok())
    return fallback;
  // The store holds unsigned 32-bit values, and the casts here and in WriteInt carry the sign
  // through: -1 is written as 4294967295 and read back as -1.
  return static_cast<int32_t>(value);
}

std::string AppSettings::ReadString(std::string_view section, std::string_view name,
                                    std::string_view fallback) const {
  std::string text;
  if (!HasKey() || !store_.GetString(Hive::kCurrentUser, key_.Child(section), name, &text).ok())
    return std::string(fallback);
  return text;
}

bool AppSettings::WriteInt(std::string_view section, std::string_view name, int32_t value) {
  return HasKey() &&
         store_
             .SetDword(Hive::kCurrentUser, key_.Child(section), name, static_cast<uint32_t>(value))
             .ok();
}

bool AppSettings::WriteString(std::string_view section, std::string_view name,
                              std::string_view text) {
  return HasKey() && store_.SetString(Hive::kCurrentUser, key_.Child(section), name, text).ok();
}

}  // namespace tesmond
