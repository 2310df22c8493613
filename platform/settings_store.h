// The settings store in place of the registry: HKEY_CURRENT_USER and
// HKEY_LOCAL_MACHINE, each one human-readable text file in the configuration
// folder (settings_hive.h tells the form). Every read parses the file as it
// is on disk; every change is a read-modify-write of the whole file under an
// advisory lock, written to a temporary file and renamed over the old one,
// so that neither a second process nor a crash can lose or mix settings.
//
// A damaged file (a line that cannot be read) still gives every setting
// that can be read. The first change to it keeps the file as it was beside
// it, "<file>.damaged" (then ".damaged.2" and so on, never over an earlier
// one), and writes the readable settings with the change; a notice
// (settings_notice.h) names both files. A file that cannot be read at all,
// or that another version of the format wrote, is never written over:
// changes fail, and a notice tells why.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_hive.h"

namespace platform {

enum class Hive { kCurrentUser, kLocalMachine };

// $VELMORIA_CONFIG_DIR, else $XDG_CONFIG_HOME/velmoria, else
// ~/.config/velmoria.
std::string SettingsDirectory();

class SettingsStore {
 public:
  // The store in SettingsDirectory() as it is at construction.
  SettingsStore();
  explicit SettingsStore(std::string directory) : directory_(std::move(directory)) {}

  const std::string& directory() const { return directory_; }
  // "<directory>/HKEY_CURRENT_USER.reg" or "<directory>/HKEY_LOCAL_MACHINE.reg".
  std::string HivePath(Hive hive) const;

  // Reads. A missing file or key is kNotFound; a file that cannot be read is
  // kIoError with the reason.
  SettingsStatus GetValue(Hive hive, const KeyPath& key, std::string_view name,
                          SettingValue* out) const;
  // kWrongType when the value is of the other kind.
  SettingsStatus GetString(Hive hive, const KeyPath& key, std::string_view name,
                           std::string* out) const;
  SettingsStatus GetDword(Hive hive, const KeyPath& key, std::string_view name,
                          uint32_t* out) const;
  // The value, or `fallback` when it cannot be read as that kind.
  std::string ReadString(Hive hive, const KeyPath& key, std::string_view name,
                         std::string_view fallback = {}) const;
  uint32_t ReadDword(Hive hive, const KeyPath& key, std::string_view name,
                     uint32_t fallback = 0) const;
  SettingsStatus KeyExists(Hive hive, const KeyPath& key) const;
  SettingsStatus ListSubkeys(Hive hive, const KeyPath& key, std::vector<std::string>* out) const;
  SettingsStatus ListValues(Hive hive, const KeyPath& key, std::vector<NamedSetting>* out) const;

  // Changes, each one atomic. kIoError when the change cannot be written.
  SettingsStatus SetString(Hive hive, const KeyPath& key, std::string_view name,
                           std::string_view text);
  SettingsStatus SetDword(Hive hive, const KeyPath& key, std::string_view name, uint32_t value);
  SettingsStatus CreateKey(Hive hive, const KeyPath& key);
  SettingsStatus DeleteValue(Hive hive, const KeyPath& key, std::string_view name);
  // Deletes the key with all its subkeys and values.
  SettingsStatus DeleteKey(Hive hive, const KeyPath& key);

  // Several changes as one: `edit` works on the hive as it is on disk, inside
  // the lock; the file is written only when `edit` succeeds and the text
  // changed.
  SettingsStatus Edit(Hive hive, const std::function<SettingsStatus(SettingsHive&)>& edit);

 private:
  SettingsStatus Load(Hive hive, SettingsHive* out) const;

  std::string directory_;
};

}  // namespace platform
