#pragma once

// The device library's profile files (Windows "private profile" format) and
// its few process-wide file settings.

#include <string>
#include <string_view>

namespace devlib {

// Where a profile file lives. A relative path is taken from the folder of
// `baseFile` (normally the program file); no path at all names `baseFile`
// itself. A file name without an extension gets `defaultExtension`, or ".INI"
// when that is empty too. Backslashes count as folder separators.
std::string ProfilePath(std::string_view path, std::string_view defaultExtension,
                        const std::string& baseFile);

class ProfileKey;

class ProfileFile {
 public:
  // Relative to the running program file.
  explicit ProfileFile(std::string_view path = {}, std::string_view defaultExtension = {});
  // Relative to another file, such as the library that ships the profile.
  ProfileFile(std::string_view path, std::string_view defaultExtension,
              const std::string& baseFile);

  // The same profile read through the user's own file `overlayPath` (an
  // absolute path, never opened through a link): a key found there wins,
  // any other comes from path(). Every write goes to the overlay, its folder
  // made for the user alone when missing, so the file at path(), which may
  // belong to the installation, is never changed.
  ProfileFile WithOverlay(std::string overlayPath) const;

  const std::string& path() const { return path_; }
  // Empty without an overlay.
  const std::string& overlayPath() const { return overlay_; }

  // The value, cut to what fits the 512-character value buffer; empty when
  // the file, section or key is missing or a name is empty.
  std::string GetString(std::string_view section, std::string_view key) const;
  // Line breaks become "#" so that the value stays on its line. Writes fail
  // silently, with a trace line: a read-only installation or an unwritable
  // state folder must not stop a recording.
  void SetString(std::string_view section, std::string_view key, std::string_view value) const;

  ProfileKey Key(std::string_view section, std::string_view key) const;

 private:
  std::string path_;
  std::string overlay_;
};

class ProfileKey {
 public:
  ProfileKey(const ProfileFile& file, std::string_view section, std::string_view key);

  void Get(std::string& destination) const { destination = file_.GetString(section_, key_); }
  void Set(std::string_view value) const { file_.SetString(section_, key_, value); }

 private:
  ProfileFile file_;
  std::string section_;
  std::string key_;
};

// Text that a drive supplies, made safe as a profile key or section name:
// bytes that the format gives a meaning ("=", ";", "[", "]", quotes), "%",
// blanks, control and non-ASCII bytes become "%XX". Plain model names stay as
// they are, so existing entries keep their keys.
std::string EscapeProfileName(std::string_view text);

// Host adapters known to take large transfers switch this on; the track copy
// path reads it. Off at start.
void SetLargeTransfers(bool on);
bool GetLargeTransfers();

// The process's current folder, empty when the system cannot tell.
std::string GetCurrentDir();

}  // namespace devlib
