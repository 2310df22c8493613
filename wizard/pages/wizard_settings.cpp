/*
 * Reads and writes integer settings as DWORD values under the current user's registry hive, one
 * child key per section; a read that fails gives the caller's fallback.
 */
#include "wizard/pages/wizard_settings.h"

namespace tesmond::pages {

int32_t RegistrySettings::GetInt(const char* section, const char* name, int32_t fallback) {
  uint32_t value = 0;
  const platform::KeyPath key = platform::KeyPath(key_).Child(section);
  if (!store_.GetDword(platform::Hive::kCurrentUser, key, name, &value).ok())
    return fallback;
  // Stored as a DWORD: -1 comes back as 0xFFFFFFFF.
  return static_cast<int32_t>(value);
}

void RegistrySettings::SetInt(const char* section, const char* name, int32_t value) {
  const platform::KeyPath key = platform::KeyPath(key_).Child(section);
  // A negative value wraps modulo 2^32 here, and the cast in GetInt turns it back.
  store_.SetDword(platform::Hive::kCurrentUser, key, name, static_cast<uint32_t>(value));
}

}  // namespace tesmond::pages
