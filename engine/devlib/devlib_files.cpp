/*
 * Finds, reads and writes profile files and keeps one process-wide transfer flag. ProfilePath
 * fixes the file's path when a ProfileFile is constructed; from then on, reads try the overlay
 * first and fall back to that path, while writes go to just one of the two. A ProfileKey carries
 * its own copy of the profile together with a section and key name, and passes each access to
 * GetString or SetString. Names that come from a drive go through EscapeProfileName before they
 * are used as section or key.
 */
#include "engine/devlib/devlib_files.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include "engine/devlib/drv_trace.h"
#include "platform/dynamic_library.h"
#include "platform/profile_file.h"
#include "platform/user_folders.h"

namespace devlib {
namespace {

// GetPrivateProfileString's buffer: 511 characters and the terminating NUL.
constexpr std::size_t kValueBufferSize = 512;

// Atomic, so that one thread may switch it while another reads it.
std::atomic<bool> largeTransfers{false};

// Runs before any search for '/', so a path such as "sub\dev" is split at the same places as
// "sub/dev".
std::string WithForwardSlashes(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '\\') {
      c = '/';
    }
  }
  return result;
}

// The result points into the argument and is valid only as long as that text is neither changed
// nor destroyed. A path that ends in '/' has an empty file name.
std::string_view FileNameOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The dot is optional in the argument: "cfg" and ".cfg" both give ".cfg".
std::string DefaultedExtension(std::string_view defaultExtension) {
  if (defaultExtension.empty()) {
    return ".INI";
  }
  return defaultExtension.front() == '.' ? std::string(defaultExtension)
                                         : "." + std::string(defaultExtension);
}

}  // namespace

// With the base file "/opt/app/writer.exe", an empty path gives "/opt/app/writer.INI", the path
// "sub\dev" gives "/opt/app/sub/dev.INI", and "/etc/dev.cfg" stays as it is. Only the text is
// worked on; whether the file exists plays no part.
std::string ProfilePath(std::string_view path, std::string_view defaultExtension,
                        const std::string& baseFile) {
  const std::string base = WithForwardSlashes(baseFile);
  const std::string folder = platform::DirectoryOf(base);
  // The root folder already ends in its slash, so adding another would make paths begin with "//".
  const std::string prefix = folder == "/" ? "/" : folder + "/";
  std::string result;
  if (path.empty()) {
    // The program's own name without its extension.
    const std::string_view name = FileNameOf(base);
    // When the name has no dot, rfind returns npos and substr keeps the whole name.
    result = prefix + std::string(name.substr(0, name.rfind('.')));
  } else {
    result = WithForwardSlashes(path);
    // front() needs a non-empty text, which the test for an empty path above guarantees.
    if (result.front() != '/') {
      result = prefix + result;
    }
  }
  // Only the last part of the path is searched, so the dot in a folder such as "/opt/v1.2/dev"
  // does not pass for an extension.
  if (FileNameOf(result).find('.') == std::string_view::npos) {
    result += DefaultedExtension(defaultExtension);
  }
  return result;
}

// The program's location is looked up once, at construction; the resulting path stays fixed for
// the life of the object.
ProfileFile::ProfileFile(std::string_view path, std::string_view defaultExtension)
    : ProfileFile(path, defaultExtension, platform::ProgramFilePath()) {}

ProfileFile::ProfileFile(std::string_view path, std::string_view defaultExtension,
                         const std::string& baseFile)
    : path_(ProfilePath(path, defaultExtension, baseFile)) {}

// Works on a copy, so the profile it is called on keeps reading and writing as before. An empty
// overlayPath leaves the copy without an overlay, because the other methods take an empty string
// to mean that there is none.
ProfileFile ProfileFile::WithOverlay(std::string overlayPath) const {
  ProfileFile file(*this);
  file.overlay_ = std::move(overlayPath);
  return file;
}

// Looks in the overlay first and opens the file at path() only when the key was not found there.
// Both files are read afresh through a new platform object at each call; nothing is cached in this
// class.
std::string ProfileFile::GetString(std::string_view section, std::string_view key) const {
  if (section.empty() || key.empty()) {
    return {};
  }
  // The optional keeps "not found" apart from "found but empty", so a key that the user's own file
  // sets to an empty value still hides the one at path().
  std::optional<std::string> found;
  if (!overlay_.empty()) {
    // Links are refused for the overlay only; the file at path() is opened with the platform's
    // default handling.
    found = platform::ProfileFile(overlay_, platform::Links::kRefuse).Find(section, key);
  }
  std::string value =
      found ? *std::move(found) : platform::ProfileFile(path_).GetString(section, key);
  // One place is kept for the terminating NUL of the buffer being imitated: a value of 511 bytes
  // passes whole, while one of 512 or 600 is cut to 511.
  if (value.size() >= kValueBufferSize) {
    value.resize(kValueBufferSize - 1);
  }
  return value;
}

// Writes either to the overlay or, without one, to path(), never to both. An empty section or key
// name is dropped without a trace, matching GetString, which returns nothing for such names.
void ProfileFile::SetString(std::string_view section, std::string_view key,
                            std::string_view value) const {
  if (section.empty() || key.empty()) {
    return;
  }
  std::string oneLine(value);
  for (char& c : oneLine) {
    // Each character is replaced by itself, so a CR LF pair becomes "##". Left in place, a line
    // break would let the rest of the value be read as a further line of the profile.
    if (c == '\n' || c == '\r') {
      c = '#';
    }
  }
  if (overlay_.empty()) {
    platform::ProfileFile(path_).SetString(section, key, oneLine);
    return;
  }
  std::string error;
  // The folder has to be there before the file can be created. If it cannot be made, the write is
  // not tried and the trace gives the folder's error instead of a second message about the file.
  if (!platform::MakePrivateFolders(platform::DirectoryOf(overlay_), &error)) {
    zelk::DrvTraceText("profile: " + error);
  } else if (!platform::ProfileFile(overlay_, platform::Links::kRefuse)
                  .SetString(section, key, oneLine)) {
    zelk::DrvTraceText("profile: cannot write " + overlay_);
  }
}

// The key returned does not refer back to this object and may outlive it.
ProfileKey ProfileFile::Key(std::string_view section, std::string_view key) const {
  return ProfileKey(*this, section, key);
}

// Takes copies of the file description and of both names, so temporary strings may be passed. An
// overlay derived from the original profile afterwards does not reach a key made earlier.
ProfileKey::ProfileKey(const ProfileFile& file, std::string_view section, std::string_view key)
    : file_(file), section_(section), key_(key) {}

// "CDD 2000" becomes "CDD%202000". The percent sign is escaped as well, so "A%20" becomes "A%2520"
// and cannot collide with the escaped form of "A" followed by a blank.
std::string EscapeProfileName(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (const char c : text) {
    // Without the cast, a signed char of 0xE9 would reach snprintf as a negative int and print as
    // FFFFFFE9 instead of E9.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte > ' ' && byte < 0x7F && c != '%' && c != '=' && c != ';' && c != '[' &&
                       c != ']' && c != '"' && c != '\'';
    if (plain) {
      result += c;
    } else {
      // Exactly large enough for the percent sign, two hex digits and the terminating NUL; a byte
      // never needs more than two digits.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      result += escaped;
    }
  }
  return result;
}

// Relaxed order is enough because the flag stands alone. A thread that sees it on may not conclude
// that other data written before it is visible too.
void SetLargeTransfers(bool on) {
  largeTransfers.store(on, std::memory_order_relaxed);
}

bool GetLargeTransfers() {
  return largeTransfers.load(std::memory_order_relaxed);
}

// A path that does not fit in 4096 bytes with its NUL makes getcwd fail and also comes back empty,
// so an empty result must not be joined with a file name as if it were a folder.
std::string GetCurrentDir() {
  std::vector<char> buffer(4096);
  if (getcwd(buffer.data(), buffer.size()) == nullptr) {
    return {};
  }
  return buffer.data();
}

}  // namespace devlib
