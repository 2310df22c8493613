// The wizard's own settings: sections (PlaylistOptions, WriteOptions, Debug)
// directly under Software\<registry key> of the current user, integers read
// with a default as MFC's profile calls did.
#pragma once

#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace tesmond {

class AppSettings {
 public:
  AppSettings(platform::SettingsStore store, std::string registryKey)
      : store_(std::move(store)), root_(platform::KeyPath("Software").Child(registryKey)) {}

  int GetInt(std::string_view section, std::string_view name, int fallback) const {
    return static_cast<int>(store_.ReadDword(platform::Hive::kCurrentUser, root_.Child(section),
                                             name, static_cast<uint32_t>(fallback)));
  }
  bool WriteInt(std::string_view section, std::string_view name, int value) {
    return store_
        .SetDword(platform::Hive::kCurrentUser, root_.Child(section), name,
                  static_cast<uint32_t>(value))
        .ok();
  }

 private:
  platform::SettingsStore store_;
  platform::KeyPath root_;
};

}  // namespace tesmond
