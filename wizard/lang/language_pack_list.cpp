/*
 * Keeps the list of packs found in a folder and the one pack whose texts are in use. LoadFolder
 * lists them by header, FindLanguage turns a name into an index, SetCurrent loads that pack in
 * full, and Text looks keys up in it, falling back to the default. One mutex guards the list, the
 * index and the current pack; it is not held while files are read. Indexes hold only until the
 * next LoadFolder.
 */
#include "wizard/lang/language_pack_list.h"

#include <algorithm>
#include <filesystem>

#include "wizard/lang/printf_conversions.h"

namespace tesmond {
namespace {

// Leaves bytes above 0x7F alone, so UTF-8 sequences stay intact, and does not depend on the
// locale.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

void CLanguagePackList::LoadFolder(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code forms do not throw on a missing or unreadable folder: the loop just ends and
  // the list stays empty or short.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());

  std::vector<Found> found;
  std::vector<uint8_t> bytes;
  for (const std::string& name : names) {
    const std::string path = (std::filesystem::path(folder) / name).string();
    std::string why;
    CLanguagePack pack;
    LanguagePackHeader header;
    if (ReadLanguagePackFile(path, &bytes, &why) && pack.ReadHeader(bytes, &header))
      found.push_back({path, pack.GetLanguageName()});
  }

  std::lock_guard lock(mutex_);
  packs_ = std::move(found);
  current_ = -1;
  currentPack_.reset();
}

int CLanguagePackList::GetCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(packs_.size());
}

std::string CLanguagePackList::GetPath(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(packs_.size()))
    return {};
  return packs_[static_cast<size_t>(index)].path;
}

std::string CLanguagePackList::GetLanguageName(int index) const {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<int>(packs_.size()))
    return {};
  return packs_[static_cast<size_t>(index)].languageName;
}

int CLanguagePackList::FindLanguage(std::string_view name) const {
  if (name.empty())
    return -1;
  const std::string wanted = AsciiLower(name);
  std::lock_guard lock(mutex_);
  for (size_t i = 0; i < packs_.size(); ++i) {
    // A part of the name is enough: "german" finds "Deutsch (German)".
    if (AsciiLower(packs_[i].languageName).find(wanted) != std::string::npos)
      return static_cast<int>(i);
  }
  return -1;
}

bool CLanguagePackList::SetCurrent(int index) {
  std::string path;
  {
    std::lock_guard lock(mutex_);
    // Cleared before anything can fail, so each early return leaves no pack current.
    current_ = -1;
    currentPack_.reset();
    if (index < 0 || index >= static_cast<int>(packs_.size()))
      return false;
    // Copied, so that the file can be read without the lock.
    path = packs_[static_cast<size_t>(index)].path;
  }
  std::vector<uint8_t> bytes;
  std::string why;
  auto pack = std::make_shared<CLanguagePack>();
  if (!ReadLanguagePackFile(path, &bytes, &why) || !pack->Load(bytes))
    return false;
  std::lock_guard lock(mutex_);
  current_ = index;
  currentPack_ = std::move(pack);
  return true;
}

int CLanguagePackList::GetCurrent() const {
  std::lock_guard lock(mutex_);
  return current_;
}

std::string CLanguagePackList::Text(std::string_view key, std::string_view defaultText) const {
  std::shared_ptr<const CLanguagePack> pack;
  {
    std::lock_guard lock(mutex_);
    // This share keeps the table alive after the lock is released, and with it the text that
    // Lookup points to.
    pack = currentPack_;
  }
  if (pack) {
    const std::string* text = pack->Lookup(key);
    if (text && SameConversions(*text, defaultText))
      return *text;
  }
  return std::string(defaultText);
}

CLanguagePackList& LanguagePacks() {
  static CLanguagePackList list;
  return list;
}

std::string LangText(std::string_view key, std::string_view defaultText) {
  return LanguagePacks().Text(key, defaultText);
}

}  // namespace tesmond
