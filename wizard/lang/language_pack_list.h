// The language packs of one deliverable: the packs found in its "lang"
// folder, and the one whose texts are current. Every user-visible text is
// looked up through LangText with its English default.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "wizard/lang/language_pack.h"

namespace tesmond {

class CLanguagePackList {
 public:
  // Forgets every pack and the current one, then lists the readable packs of
  // `folder` (header only), in the byte order of their file names so that
  // every run finds them alike. Folders, FIFOs, devices, files too large and
  // files whose header is foreign or damaged are left out.
  void LoadFolder(const std::string& folder);

  int GetCount() const;
  std::string GetPath(int index) const;
  std::string GetLanguageName(int index) const;

  // The first pack (in folder order) whose language name contains `name`,
  // both compared without regard to ASCII case; -1 when none does, and for
  // an empty name, which would otherwise match every pack.
  int FindLanguage(std::string_view name) const;

  // Reads the pack's texts again from its file and makes it current. No pack
  // is current afterwards when the index is outside the list or the file no
  // longer reads as a whole.
  bool SetCurrent(int index);
  int GetCurrent() const;

  // The current pack's text for `key` (exact, case-sensitive), when it asks
  // for the same printf arguments as `defaultText`; otherwise the default.
  std::string Text(std::string_view key, std::string_view defaultText) const;

 private:
  struct Found {
    std::string path;
    std::string languageName;
  };

  mutable std::mutex mutex_;
  std::vector<Found> packs_;
  int current_ = -1;
  // Replaced whole, so that a reader on another thread keeps a table that
  // stays valid while a new pack is chosen.
  std::shared_ptr<const CLanguagePack> currentPack_;
};

// The deliverable's one pack list.
CLanguagePackList& LanguagePacks();

// The text for `key` in the current language pack of the deliverable, or
// `defaultText`. Safe on any thread.
std::string LangText(std::string_view key, std::string_view defaultText);

}  // namespace tesmond
