// What the launcher reads from the settings store: its own key, the host
// player's key (its language pack and folder) and the data CD program's key
// (its folder). All under the user's hive.
#pragma once

#include <string>
#include <string_view>

#include "platform/settings_store.h"

namespace rivolet {

// The launcher's registry key; the wizard keeps its settings under it too.
inline constexpr std::string_view kLauncherKey =
    "velmoria\\Velmoria Meldora Flarex! AudioCD Add-on";
inline constexpr std::string_view kDataCdProgramKey = "SOFTWARE\\velmoria\\Velmoria Flarex! Add-on";
inline constexpr std::string_view kHostPlayerKey = "SOFTWARE\\velmoria\\Velmoria Meldora";
inline constexpr std::string_view kLangPackValue = "LangPack";
inline constexpr std::string_view kAppDirValue = "AppDir";
inline constexpr std::string_view kLangPacksFolder = "LangPacks";
inline constexpr std::string_view kEnglish = "english";
// The data CD program's file in its AppDir.
inline constexpr std::string_view kDataCdProgramFile = "flarex";

class LauncherSettings {
 public:
  explicit LauncherSettings(const platform::SettingsStore& store) : store_(store) {}

  // General\DefaultLanguage, "english" when missing.
  std::string ReadDefaultLanguage() const;
  // General\URL_FlarexDownload, empty when missing.
  std::string ReadDownloadUrl() const;

  // The language name of the host player's current pack: "english" when it
  // has none, `defaultLanguage` when its settings or its pack cannot be read.
  std::string GetHostPlayerLanguage(const std::string& defaultLanguage) const;

  // The data CD program in its AppDir, or empty when that is not set.
  std::string GetDataCdProgramPath() const;

 private:
  const platform::SettingsStore& store_;
};

// A name that can stand as one file name in a folder: not empty, no
// separator, no zero, not "." or "..".
bool IsPlainFileName(std::string_view name);

}  // namespace rivolet
