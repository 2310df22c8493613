// Whole-file reads and all-at-once replacement for the files that settings
// live in: a reader sees the old or the new contents, never a mixture, and a
// crash at any moment leaves one of the two.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

enum class FileRead { kOk, kMissing, kError };

// Whether a symbolic link at the file's own name is opened. Files in the
// user's folders are opened with kRefuse: a link planted there reads as an
// error, never as the file it points at.
enum class Links { kFollow, kRefuse };

// The whole file into `contents`; `error` tells why on kError.
FileRead ReadWholeFile(const std::string& path, std::string* contents, std::string* error,
                       Links links = Links::kFollow);

// How far a replacement has gone when ReplaceFileContents returns.
enum class Durability {
  // Flushed to the disk with its folder: a crash of the whole system leaves
  // the new contents.
  kOnDisk,
  // Replaced at once, not flushed: a crash of the writing program still
  // leaves the old or the new contents whole, a crash of the system may not.
  kReplaced,
};

// Writes `contents` to a temporary file beside `path`, flushes it to disk
// (kOnDisk) and renames it over `path`, then flushes the folder (kOnDisk). An
// existing file keeps its permission bits; a new one gets `new_file_mode`.
// The folder must exist.
bool ReplaceFileContents(const std::string& path, std::string_view contents, mode_t new_file_mode,
                         std::string* error, Durability durability = Durability::kOnDisk);

// Gives the file at `path` a second name beside it, "<path><suffix>", or
// "<path><suffix>.2", ".3" and so on when that is taken, so that no earlier
// copy is ever replaced; `kept` gets the name. The file keeps its name
// `path` as well (a hard link), so a reader never finds it missing, and a
// later ReplaceFileContents of `path` leaves the copy as it is, byte for
// byte. Only safe while the caller keeps every other writer of `path` out.
bool KeepCopyAside(const std::string& path, std::string_view suffix, std::string* kept,
                   std::string* error);

// Removes temporary files that an interrupted ReplaceFileContents of `path`
// left behind. Only safe while the caller keeps every other writer of `path`
// out (with a FileLock).
void RemoveLeftoverTemporaries(const std::string& path);

// An exclusive advisory lock (flock) on "<path>.lock", held for the object's
// lifetime. The lock file is never renamed, so every writer of `path` meets
// on the same inode; the system drops the lock when its holder dies. The
// lock file is never opened through a link.
class FileLock {
 public:
  enum class Wait { kUntilFree, kNo };

  explicit FileLock(const std::string& path, Wait wait = Wait::kUntilFree);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool locked() const { return fd_ >= 0; }
  // Wait::kNo only: another holder has the lock.
  bool busy() const { return busy_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  bool busy_ = false;
  std::string error_;
};

// Tests only: called with the temporary file's path after it is written (and
// flushed, kOnDisk) and before the rename, to stop a writer at its worst moment.
void SetBeforeRenameHookForTesting(void (*hook)(const std::string& temporary_path));

}  // namespace platform
