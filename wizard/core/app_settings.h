// The wizard's settings: sections such as "WriteOptions", "PlaylistOptions"
// and "Debug" directly under Software\<registry key> of the user's hive in
// the settings store. Integers are stored as 32-bit words and read back
// signed, so -1 survives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace tesmond {

class AppSettings {
 public:
  // The store in its usual folder (also for an empty folder name); no key
  // until SetRegistryKey.
  AppSettings();
  explicit AppSettings(std::string storeDirectory);

  void SetRegistryKey(std::string_view registryKey);
  void Clear() { key_ = {}; }
  bool HasKey() const { return !key_.is_root(); }

  // The stored value, or `fallback` when there is none or no key is set.
  int32_t ReadInt(std::string_view section, std::string_view name, int32_t fallback) const;
  std::string ReadString(std::string_view section, std::string_view name,
                         std::string_view fallback) const;
  // False when no key is set or the store refused.
  bool WriteInt(std::string_view section, std::string_view name, int32_t value);
  bool WriteString(std::string_view section, std::string_view name, std::string_view text);

 private:
  platform::SettingsStore store_;
  platform::KeyPath key_;
};

}  // namespace tesmond
