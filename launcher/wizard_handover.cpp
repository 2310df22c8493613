#include "launcher/wizard_handover.h"

#include "launcher/host_playlist_file.h"
#include "launcher/launcher_settings.h"

namespace rivolet {

namespace {

constexpr std::string_view kAppPlaceholder = "%APP%";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kBuiltInAbout =
    "Copyright (C) Velmoria. All rights reserved.\n"
    "Audio CDs from the player's playlist, MP3 data CDs with Flarex! DataCD.\n"
    "\n";

}  // namespace

std::string BuildAboutText(GetAboutMessageFn getAboutMessage, std::string_view title) {
  std::string text(title);
  text += '\n';
  if (!getAboutMessage) {
    text += kBuiltInAbout;
    return text;
  }
  if (const char* message = getAboutMessage())
    text += message;
  for (size_t at = text.find(kAppPlaceholder); at != std::string::npos;
       at = text.find(kAppPlaceholder, at + title.size()))
    text.replace(at, kAppPlaceholder.size(), title);
  return text;
}

std::vector<std::string> PlaylistFilesForWizard(const std::string& playlistPath) {
  std::vector<std::string> files;
  if (playlistPath.empty())
    return files;
  CHostPlaylistFile playlist;
  if (playlist.Load(playlistPath) != kHostPlaylistLoaded)
    return files;
  for (const HostPlaylistEntry& entry : playlist.GetEntries()) {
    // Only local files go to the wizard: folders and other schemes stay
    // behind, and the scheme is matched as written.
    if (entry.type == kHostPlaylistFile && entry.text.starts_with(kFileScheme))
      files.push_back(entry.text.substr(kFileScheme.size()));
  }
  return files;
}

void StartParams::BuildStartParams(const std::string& playlistPath, const std::string& language,
                                   const std::string& aboutText, const std::string& iconPath) {
  registryKey_ = std::string(kLauncherKey);
  language_ = language;
  appName_ = std::string(kAppTitle);
  aboutText_ = aboutText;
  iconPath_ = iconPath;
  files_ = PlaylistFilesForWizard(playlistPath);
  filePointers_.clear();
  for (const std::string& file : files_)
    filePointers_.push_back(file.c_str());

  record_ = StartFlarexParams{};
  record_.registryKey = registryKey_.c_str();
  record_.registryRoot = nullptr;
  record_.language = language_.c_str();
  record_.fileCount = static_cast<int32_t>(filePointers_.size());
  record_.files = filePointers_.empty() ? nullptr : filePointers_.data();
  record_.largeIcon = iconPath_.empty() ? nullptr : iconPath_.c_str();
  record_.smallIcon = record_.largeIcon;
  record_.hostInstance = nullptr;
  record_.appName = appName_.c_str();
  record_.aboutText = aboutText_.c_str();
}

void StartParams::FreeStartParamsPaths() {
  record_.files = nullptr;
  record_.fileCount = 0;
  filePointers_.clear();
  files_.clear();
}

}  // namespace rivolet
