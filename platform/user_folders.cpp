/*
 * Works out the program's folders from environment variables, with the home folder as the last
 * resort, and creates folders. StateFilePath builds on StateDirectory, and that on UserFolder;
 * these only compose text, so a folder that may be missing has to go through MakePrivateFolders
 * before a file is written there.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string HomeDirectory() {
  std::string home = Env("HOME");
  if (!home.empty())
    return home;
  if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
    return entry->pw_dir;
  return "/";
}

}  // namespace

// The override is taken as it stands, relative or not, and without "/velmoria" added.
std::string UserFolder(const char* override, const char* xdgVariable, std::string_view underHome) {
  std::string dir = Env(override);
  if (!dir.empty())
    return dir;
  // A relative XDG folder is invalid and ignored.
  dir = Env(xdgVariable);
  if (!dir.empty() && dir.front() == '/')
    return dir + "/velmoria";
  dir = HomeDirectory();
  // A home of "/" is dropped so that the path does not begin with two slashes.
  return (dir == "/" ? "" : dir) + "/" + std::string(underHome) + "/velmoria";
}

std::string StateDirectory() {
  return UserFolder("VELMORIA_STATE_DIR", "XDG_STATE_HOME", ".local/state");
}

std::string StateFilePath(std::string_view name) {
  return StateDirectory() + "/" + std::string(name);
}

bool MakePrivateFolders(const std::string& path, std::string* error) {
  // Works from the top down: "/a/b" makes "/a", then "/a/b". Searching from 1 skips the root's
  // slash.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot create " + prefix + ": " + std::strerror(errno);
      return false;
    }
    if (slash == std::string::npos)
      break;
  }
  // mkdir also gives EEXIST when a plain file has the name, so the end result is checked.
  struct stat folder {};
  if (stat(path.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
    *error = path + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace platform
