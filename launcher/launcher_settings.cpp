#include "launcher/launcher_settings.h"

#include "wizard/lang/language_pack.h"

namespace rivolet {

namespace {

// Child() would take the whole text as one name; the launcher's key is a
// path of several levels.
platform::KeyPath LauncherGeneralKey() {
  return platform::KeyPath("Software\\" + std::string(kLauncherKey) + "\\General");
}

}  // namespace

std::string LauncherSettings::ReadDefaultLanguage() const {
  return store_.ReadString(platform::Hive::kCurrentUser, LauncherGeneralKey(), "DefaultLanguage",
                           kEnglish);
}

std::string LauncherSettings::ReadDownloadUrl() const {
  return store_.ReadString(platform::Hive::kCurrentUser, LauncherGeneralKey(),
                           "URL_FlarexDownload");
}

std::string LauncherSettings::GetHostPlayerLanguage(const std::string& defaultLanguage) const {
  const platform::KeyPath key{kHostPlayerKey};
  std::string langPack;
  std::string appDir;
  if (!store_.GetString(platform::Hive::kCurrentUser, key, kLangPackValue, &langPack).ok() ||
      !store_.GetString(platform::Hive::kCurrentUser, key, kAppDirValue, &appDir).ok())
    return defaultLanguage;
  if (langPack.empty())
    return std::string(kEnglish);
  // The pack's name comes from another program's settings: it may only name
  // a file in the player's pack folder.
  if (!IsPlainFileName(langPack))
    return defaultLanguage;
  const std::string name =
      tesmond::ReadLanguagePackName(appDir + "/" + std::string(kLangPacksFolder) + "/" + langPack);
  return name.empty() ? defaultLanguage : name;
}

std::string LauncherSettings::GetDataCdProgramPath() const {
  std::string appDir;
  if (!store_
           .GetString(platform::Hive::kCurrentUser, platform::KeyPath(kDataCdProgramKey),
                      kAppDirValue, &appDir)
           .ok() ||
      appDir.empty())
    return {};
  return appDir + "/" + std::string(kDataCdProgramFile);
}

bool IsPlainFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace rivolet
