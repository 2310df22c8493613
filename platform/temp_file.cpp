#include "platform/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string TempDirectory() {
  const char* env = std::getenv("TMPDIR");
  std::string dir = (env && *env) ? env : "/tmp";
  while (dir.size() > 1 && dir.back() == '/')
    dir.pop_back();
  return dir;
}

std::optional<TempFile> CreateTempFile(const std::string& prefix, const std::string& suffix) {
  // A separator would let a caller's text choose another folder.
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) {
    errno = EINVAL;
    return std::nullopt;
  }
  std::string pattern = TempDirectory();
  if (pattern != "/")
    pattern += '/';
  pattern += prefix + "XXXXXX" + suffix;
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  // mkstemp already uses 0600; the umask can only narrow it, never widen it.
  const int fd = mkstemps(name.data(), static_cast<int>(suffix.size()));
  if (fd < 0)
    return std::nullopt;
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    const int err = errno;
    unlink(name.data());
    close(fd);
    errno = err;
    return std::nullopt;
  }
  return TempFile{std::string(name.data()), fd};
}

}  // namespace platform
