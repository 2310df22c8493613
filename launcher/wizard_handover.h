// The launcher's side of a wizard run: the About text it shows and hands on,
// the start record it builds from its settings and the host player's
// playlist, and one call of the wizard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wizard/core/tesmond_exports.h"

namespace rivolet {

inline constexpr std::string_view kAppTitle = "Velmoria Flarex! AudioCD";

// The title, a line feed and the wizard's About message with every "%APP%"
// replaced by the title; without the message, the launcher's own notice.
std::string BuildAboutText(GetAboutMessageFn getAboutMessage, std::string_view title);

// The start record and the texts it points to, alive from BuildStartParams
// to FreeStartParamsPaths.
class StartParams {
 public:
  StartParams() = default;
  StartParams(const StartParams&) = delete;
  StartParams& operator=(const StartParams&) = delete;

  // Fills the record. The files are the "file://" entries of the playlist
  // file at `playlistPath` (empty: none), without that prefix; a playlist
  // that does not load gives no files, and GetNotice says why.
  void BuildStartParams(const std::string& playlistPath, const std::string& language,
                        const std::string& aboutText, const std::string& iconPath);
  void FreeStartParamsPaths();

  const StartFlarexParams& GetRecord() const { return record_; }
  // What the user is to hear before the wizard starts; empty when nothing.
  const std::string& GetNotice() const { return notice_; }

 private:
  StartFlarexParams record_{};
  std::string registryKey_;
  std::string language_;
  std::string appName_;
  std::string aboutText_;
  std::string iconPath_;
  std::vector<std::string> files_;
  std::vector<const char*> filePointers_;
  std::string notice_;
};

// What the host playlist file hands to the wizard: the paths of its files,
// and a notice for the user when the file could not be read (its path and
// the reason) or when entries that are not local files stay behind (each
// named with the reason); the notice is empty when all went over.
struct PlaylistHandOver {
  std::vector<std::string> files;
  std::string notice;
};
PlaylistHandOver ReadPlaylistForWizard(const std::string& playlistPath);

}  // namespace rivolet
