#include "launcher/wizard_handover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "launcher/host_playlist_file.h"
#include "launcher/launcher_settings.h"
#include "platform/ascii_case.h"
#include "wizard/lang/language_pack_list.h"

namespace rivolet {

using tesmond::LangText;

namespace {

constexpr std::string_view kAppPlaceholder = "%APP%";
constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kBuiltInAbout =
    "Copyright (C) Velmoria. All rights reserved.\n"
    "Audio CDs from the player's playlist, MP3 data CDs with Flarex! DataCD.\n"
    "\n";

// Entries left out are named in one box; past this many lines the rest are
// counted, so the box stays on the screen whatever the playlist holds.
constexpr size_t kMostEntriesNamed = 10;

struct LoadProblem {
  int result;
  std::string_view key;
  std::string_view defaultText;
};

constexpr LoadProblem kLoadProblems[] = {
    {kHostPlaylistOutOfMemory, "RivoletApp.PlaylistOutOfMemory",
     "there was not enough memory to read it"},
    {kHostPlaylistShortRead, "RivoletApp.PlaylistCutShort", "it is cut short"},
    {kHostPlaylistSeekFailed, "RivoletApp.PlaylistNotSeekable", "it cannot be read as a file"},
    {kHostPlaylistWrongSignature, "RivoletApp.PlaylistNotAPlaylist",
     "it is not a playlist of the player"},
    {kHostPlaylistVersionTooHigh, "RivoletApp.PlaylistTooNew",
     "it was written by a newer version of the player"},
    // A length past the file's end is all that a file cut off in an entry
    // shows.
    {kHostPlaylistMalformed, "RivoletApp.PlaylistDamaged", "it is damaged or cut short"},
};

// Why the playlist file at `path` did not load with `result`; for a file
// that could not be opened, what stands in the way.
std::string PlaylistLoadProblem(const std::string& path, int result) {
  struct stat st {};
  // A file shorter than the header that does not begin as a playlist was
  // never one (a short text file, say), rather than one cut short.
  if (result == kHostPlaylistShortRead && !BeginsAsHostPlaylist(path)) {
    if (stat(path.c_str(), &st) == 0 && st.st_size == 0)
      return LangText("RivoletApp.PlaylistEmpty", "it is empty");
    result = kHostPlaylistWrongSignature;
  }
  for (const LoadProblem& problem : kLoadProblems) {
    if (problem.result == result)
      return LangText(problem.key, problem.defaultText);
  }
  if (stat(path.c_str(), &st) != 0) {
    const int error = errno;
    return error == ENOENT ? LangText("RivoletApp.PlaylistMissing", "there is no such file")
                           : std::strerror(error);
  }
  if (S_ISDIR(st.st_mode))
    return LangText("RivoletApp.PlaylistIsFolder", "it is a folder, not a file");
  if (!S_ISREG(st.st_mode))
    return LangText("RivoletApp.PlaylistNotPlainFile", "it is not a plain file");
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int error = fd < 0 ? errno : 0;
  if (fd >= 0)
    close(fd);
  return error != 0 ? std::strerror(error)
                    : LangText("RivoletApp.PlaylistNotOpened", "it could not be opened");
}

std::string LeftOutReason(const HostPlaylistEntry& entry) {
  if (entry.type == kHostPlaylistFolder)
    return LangText("RivoletApp.EntryIsFolder", "a folder");
  const bool fileSchemeInOtherCase = platform::EqualsIgnoringAsciiCase(
      std::string_view(entry.text).substr(0, kFileScheme.size()), kFileScheme);
  if (entry.text.find("://") != std::string::npos && !fileSchemeInOtherCase)
    return LangText("RivoletApp.EntryNotLocal", "not a local file");
  return LangText("RivoletApp.EntryNotFileAddress", "not a file:// address");
}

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

PlaylistHandOver ReadPlaylistForWizard(const std::string& playlistPath) {
  PlaylistHandOver handOver;
  if (playlistPath.empty())
    return handOver;
  CHostPlaylistFile playlist;
  if (const int result = playlist.Load(playlistPath); result != kHostPlaylistLoaded) {
    // The wizard still starts, but an empty list must not pass for an empty
    // playlist.
    handOver.notice = LangText("RivoletApp.PlaylistNotRead",
                               "The player's playlist could not be read, so the wizard starts "
                               "without its tracks:") +
                      "\n" + playlistPath + ": " + PlaylistLoadProblem(playlistPath, result);
    return handOver;
  }
  std::vector<std::string> leftOut;
  for (const HostPlaylistEntry& entry : playlist.GetEntries()) {
    // Only local files go to the wizard: folders and other schemes stay
    // behind, and the scheme is matched as written.
    if (entry.type == kHostPlaylistFile && entry.text.starts_with(kFileScheme))
      handOver.files.push_back(entry.text.substr(kFileScheme.size()));
    else
      leftOut.push_back(entry.text + " (" + LeftOutReason(entry) + ")");
  }
  if (leftOut.empty())
    return handOver;
  handOver.notice = LangText("RivoletApp.EntriesLeftOut",
                             "The wizard takes only the player's entries that are file:// "
                             "addresses; these are left out:");
  // A single entry left over is named rather than counted.
  const size_t named = leftOut.size() > kMostEntriesNamed + 1 ? kMostEntriesNamed : leftOut.size();
  for (size_t i = 0; i < named; ++i)
    handOver.notice += "\n" + leftOut[i];
  if (named < leftOut.size())
    handOver.notice += "\n" + LangText("RivoletApp.MoreEntriesLeftOut", "More entries left out:") +
                       " " + std::to_string(leftOut.size() - named);
  return handOver;
}

void StartParams::BuildStartParams(const std::string& playlistPath, const std::string& language,
                                   const std::string& aboutText, const std::string& iconPath) {
  registryKey_ = std::string(kLauncherKey);
  language_ = language;
  appName_ = std::string(kAppTitle);
  aboutText_ = aboutText;
  iconPath_ = iconPath;
  PlaylistHandOver handOver = ReadPlaylistForWizard(playlistPath);
  files_ = std::move(handOver.files);
  notice_ = std::move(handOver.notice);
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
