/*
 * Keeps a disc's description beside its image: the medium state text and the cue sheet are built
 * in memory from a Medium and handed to platform::ReplaceFileContents, while reading goes through
 * one helper that refuses links and then to the state parser. Failures travel back as text in the
 * caller's error string, and a missing state file is told apart from an unreadable one by that
 * string staying empty. Nothing is held between calls.
 */
#include "platform/emu/image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/emu/medium_state.h"
#include "platform/emu/sector_store.h"

namespace emu {

namespace {

constexpr mode_t kImageFileMode = 0644;

std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Gives "." for "cd", "/" for "/cd" and "/a" for "/a/cd"; the root needs its own case because
// cutting at slash 0 would leave an empty path.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// 75 frames make a second and 4500 a minute: 4725 frames past kStoreOrigin give 01:03:00.
std::string CueTime(int32_t lba) {
  const int32_t frames = lba - kStoreOrigin;
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", frames / 4500, frames / 75 % 60, frames % 75);
  return text;
}

// The whole file, never through a link; nothing with an empty error when
// it is missing.
std::optional<std::string> ReadNoFollow(const std::string& path, std::string* error) {
  error->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno != ENOENT)
      *error = errno == ELOOP ? path + " is a link" : SystemError("cannot read", path);
    return std::nullopt;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *error = SystemError("cannot read", path);
      // The message is built first because close may change errno.
      close(fd);
      return std::nullopt;
    }
    if (n == 0)
      break;
    text.append(buffer, static_cast<size_t>(n));
    // Stops once past the limit, which bounds the memory used and still leaves the text long
    // enough for ParseMediumState() to refuse it.
    if (text.size() > kMaxMediumStateBytes)
      break;
  }
  close(fd);
  return text;
}

}  // namespace

std::string ImageStorageProblem(const std::string& base) {
  const std::string folder = FolderOf(base);
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0)
    return "the image folder " + folder + " does not exist";
  if (!S_ISDIR(info.st_mode))
    return "the image folder " + folder + " is not a folder";
  // Creating and renaming files in a folder needs search permission as well as write permission.
  if (access(folder.c_str(), W_OK | X_OK) != 0)
    return "the image folder " + folder + " cannot be written";
  for (const char* extension : kImageExtensions) {
    const std::string path = base + extension;
    // lstat looks at the name itself, so even a link that leads nowhere is found; a file that does
    // not exist yet is no problem.
    if (lstat(path.c_str(), &info) != 0)
      continue;
    if (S_ISLNK(info.st_mode))
      return "the image file " + path + " is a link";
    if (!S_ISREG(info.st_mode))
      return "the image file " + path + " is not a plain file";
  }
  return {};
}

bool SaveMediumState(const Medium& m, const std::string& path, std::string* error,
                     platform::Durability durability) {
  return platform::ReplaceFileContents(path, MediumStateText(m), kImageFileMode, error, durability);
}

std::optional<Medium> LoadMediumState(const std::string& path, std::string* error) {
  const auto text = ReadNoFollow(path, error);
  if (!text)
    return std::nullopt;
  std::string why;
  auto medium = ParseMediumState(*text, &why);
  if (!medium)
    *error = path + ": " + why;
  return medium;
}

std::string ReadMediumStateText(const std::string& path) {
  std::string error;
  return ReadNoFollow(path, &error).value_or(std::string());
}

bool WriteCueSheet(const Medium& m, const std::string& cuePath, const std::string& binName,
                   std::string* error, platform::Durability durability) {
  std::ostringstream out;
  out << "FILE \"" << binName << "\" BINARY\n";
  for (const auto& t : m.tracks) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", t.number);
    out << "  TRACK " << number << ' '
        << (t.mode == TrackMode::Audio   ? "AUDIO"
            : t.mode == TrackMode::Mode1 ? "MODE1/2352"
                                         : "MODE2/2352")
        << '\n';
    // A track whose two indexes coincide has no pregap and gets INDEX 01 alone.
    if (t.pregap < t.start)
      out << "    INDEX 00 " << CueTime(t.pregap) << '\n';
    out << "    INDEX 01 " << CueTime(t.start) << '\n';
  }
  return platform::ReplaceFileContents(cuePath, out.str(), kImageFileMode, error, durability);
}

// The caller owns the descriptor and must close it; O_APPEND puts each write at the file's current
// end, so earlier contents stay.
int OpenImageFileForAppend(const std::string& path, std::string* error) {
  const int fd =
      open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kImageFileMode);
  if (fd < 0)
    *error = errno == ELOOP ? path + " is a link" : SystemError("cannot open", path);
  return fd;
}

}  // namespace emu
