// Files in the Windows "private profile" (INI) format, read and written with
// the rules of GetPrivateProfileString and WritePrivateProfileString:
// sections and keys compare without regard to ASCII case, keys and values
// are trimmed of blanks, a value in one pair of matching quotes loses them,
// the first occurrence of a section and of a key counts, and a missing file,
// section or key reads as the caller's default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/atomic_file.h"

namespace platform {

// An absolute path stays as it is; any other path is taken relative to the
// folder of the program file. A backslash counts as a folder separator, so
// the Windows form "MSG\SCSI.MSG" names MSG/SCSI.MSG.
std::string ProgramRelativePath(std::string_view path);

class ProfileFile {
 public:
  // With Links::kRefuse a link at the file's name reads as a missing file
  // and is never written through or replaced.
  explicit ProfileFile(std::string_view path, Links links = Links::kFollow)
      : path_(ProgramRelativePath(path)), links_(links) {}

  const std::string& path() const { return path_; }

  // The value, or `default_value` without its trailing blanks (as Windows
  // does) when the file, the section or the key is missing. Reads the file
  // anew on each call.
  std::string GetString(std::string_view section, std::string_view key,
                        std::string_view default_value = {}) const;
  // The value, or nothing when the file, the section or the key is missing:
  // a key written with an empty value is found.
  std::optional<std::string> Find(std::string_view section, std::string_view key) const;
  // Section names in file order, each once.
  std::vector<std::string> Sections() const;
  // Key names of a section in file order, each once.
  std::vector<std::string> Keys(std::string_view section) const;

  // Replaces the key's value in place, or adds the key at the end of its
  // section, or adds the section at the end of the file; every other line
  // stays as it was. The file is replaced whole (see ReplaceFileContents).
  // False when the write fails, or when a name or the value would not read
  // back as written: an empty or blank-edged section or key, a line break
  // anywhere, "]" in a section name, "=" in a key or a key starting with ";"
  // or "[".
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

 private:
  std::string path_;
  Links links_;
};

}  // namespace platform
