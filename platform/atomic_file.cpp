/*
 * Replaces whole files so that whoever opens the path finds the old contents or the new, never a
 * part. ReplaceFileContents fills a temporary file and renames it over the path;
 * RemoveLeftoverTemporaries finds by the same prefix those that an interrupted run left. FileLock
 * locks a separate file beside the path, because a rename puts a new inode there and a lock on the
 * old one would no longer keep anyone out. The other functions do not take the lock themselves, so
 * holding it is up to the caller.
 */
#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

std::atomic<void (*)(const std::string&)> g_before_rename{nullptr};

// Reads errno, so it has to run before any close or unlink that could change it.
std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// "/a" splits into "/" and "a", "x/b" into "x" and "b", and a bare "a" into "." and "a".
void SplitPath(const std::string& path, std::string* dir, std::string* name) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) {
    *dir = ".";
    *name = path;
  } else {
    *dir = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

// ".<name>.tmp." — hidden, and never the name of a settings file itself.
std::string TemporaryPrefix(const std::string& name) {
  return "." + name + ".tmp.";
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    // write may take less than it was given: if 60 of 100 bytes went out, the next round sends the
    // last 40.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// A rename is durable only once its folder is.
void FlushFolder(const std::string& dir) {
  const int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    fsync(dir_fd);
    close(dir_fd);
  }
}

}  // namespace

FileRead ReadWholeFile(const std::string& path, std::string* contents, std::string* error,
                       Links links) {
  contents->clear();
  const int fd =
      open(path.c_str(), O_RDONLY | O_CLOEXEC | (links == Links::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0) {
    if (errno == ENOENT)
      return FileRead::kMissing;
    // O_NOFOLLOW fails with ELOOP when the last part of the path is a link; links among its
    // folders are still followed.
    if (errno == ELOOP && links == Links::kRefuse) {
      *error = path + " is a link";
      return FileRead::kError;
    }
    *error = SystemError("cannot open", path);
    return FileRead::kError;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      *error = SystemError("cannot read", path);
      close(fd);
      return FileRead::kError;
    }
    if (n == 0)
      break;
    contents->append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return FileRead::kOk;
}

bool ReplaceFileContents(const std::string& path, std::string_view contents, mode_t new_file_mode,
                         std::string* error, Durability durability) {
  const bool flush = durability == Durability::kOnDisk;
  std::string dir, name;
  SplitPath(path, &dir, &name);
  // In the target's own folder, because rename cannot cross file systems.
  std::string temp = dir + "/" + TemporaryPrefix(name) + "XXXXXX";
  std::vector<char> temp_name(temp.begin(), temp.end());
  temp_name.push_back('\0');
  const int fd = mkostemp(temp_name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = SystemError("cannot create a temporary file in", dir);
    return false;
  }
  temp = temp_name.data();
  struct stat existing {};
  // mkostemp creates the file with mode 0600, so the mode is set by hand: the permission bits of
  // the file being replaced, or new_file_mode when there is none. fchmod applies them without the
  // umask.
  const mode_t mode =
      stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : new_file_mode;
  // The data is flushed before the rename; the other way round, a power cut could leave the path
  // naming a file whose contents never reached the disk.
  bool ok = fchmod(fd, mode) == 0 && WriteAll(fd, contents) && (!flush || fsync(fd) == 0);
  if (!ok)
    *error = SystemError("cannot write", temp);
  // The descriptor is closed whatever happened before, but a failed close does not replace an
  // earlier error text.
  if (close(fd) != 0 && ok) {
    *error = SystemError("cannot close", temp);
    ok = false;
  }
  if (ok) {
    // At this point the temporary file is complete and closed while the path still has its old
    // contents.
    if (auto hook = g_before_rename.load())
      hook(temp);
    if (rename(temp.c_str(), path.c_str()) != 0) {
      *error = SystemError("cannot rename over", path);
      ok = false;
    }
  }
  if (!ok) {
    unlink(temp.c_str());
    return false;
  }
  if (flush)
    FlushFolder(dir);
  return true;
}

bool KeepCopyAside(const std::string& path, std::string_view suffix, std::string* kept,
                   std::string* error) {
  // Far more copies than anyone keeps by accident: past them something keeps
  // damaging the file, and filling the folder would not help.
  constexpr int kMostCopies = 100;
  const std::string stem = path + std::string(suffix);
  for (int number = 1; number <= kMostCopies; ++number) {
    const std::string name = number == 1 ? stem : stem + "." + std::to_string(number);
    // link refuses a name that exists, so finding a free name and taking it are one step and no
    // earlier copy is overwritten. With the suffix ".bad" the names run "f.bad", "f.bad.2",
    // "f.bad.3". The copy shares the inode of the original: a later ReplaceFileContents leaves it
    // alone, but writing to the file in place would change both.
    if (link(path.c_str(), name.c_str()) == 0) {
      *kept = name;
      return true;
    }
    if (errno != EEXIST) {
      *error = SystemError("cannot make the copy", name);
      return false;
    }
  }
  *error = "there are already " + std::to_string(kMostCopies) + " copies named " + stem + "*";
  return false;
}

void RemoveLeftoverTemporaries(const std::string& path) {
  std::string dir, name;
  SplitPath(path, &dir, &name);
  const std::string prefix = TemporaryPrefix(name);
  DIR* folder = opendir(dir.c_str());
  if (!folder)
    return;
  // Names are gathered first and removed after closedir, so the folder does not change under
  // readdir.
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(folder)) {
    const std::string entry_name = entry->d_name;
    // mkostemp's suffix is exactly six characters.
    if (entry_name.size() == prefix.size() + 6 && entry_name.compare(0, prefix.size(), prefix) == 0)
      stale.push_back(dir + "/" + entry_name);
  }
  closedir(folder);
  for (const std::string& file : stale)
    unlink(file.c_str());
}

FileLock::FileLock(const std::string& path, Wait wait) {
  const std::string lock_path = path + ".lock";
  fd_ = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    error_ = SystemError("cannot open", lock_path);
    return;
  }
  const int operation = wait == Wait::kNo ? LOCK_EX | LOCK_NB : LOCK_EX;
  // A waiting lock interrupted by a signal is asked for again. EWOULDBLOCK comes up just with
  // LOCK_NB and is what sets busy_ apart from a real failure.
  while (flock(fd_, operation) != 0) {
    if (errno == EINTR)
      continue;
    busy_ = errno == EWOULDBLOCK;
    error_ =
        busy_ ? lock_path + " is held by another program" : SystemError("cannot lock", lock_path);
    close(fd_);
    fd_ = -1;
    return;
  }
}

// Closing the descriptor gives up the lock. The lock file stays, because removing it would let one
// program lock the old inode while another locks a new file of the same name.
FileLock::~FileLock() {
  if (fd_ >= 0)
    close(fd_);
}

void SetBeforeRenameHookForTesting(void (*hook)(const std::string&)) {
  g_before_rename.store(hook);
}

}  // namespace platform
