// The host media player's playlist file: a binary list of files and folders
// (as text addresses) that also records where the playlist file lay when it
// was written. All numbers are unsigned 32-bit little-endian.
//
//   0   16  "Quillon PlayList"
//   16   4  (not read)
//   20   4  version, at most 0x10000
//   24   4  header word, at least 12
//   28   4  (not read)
//   32   4  entry count N
//   36   4  base path length L, then L bytes: the playlist file's own path
//   then N records:
//     size S (bytes after this field, at least 12), type (0 file, 1 folder,
//     others skipped whole), value 1, text length T (with its zero), the
//     text, value 2 (files only), padding up to the record's end
//
// The file comes from another program: every count and length is held
// against the bytes the file still has before it is used, so a damaged file
// ends in a code and never in a huge allocation or a read past its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace rivolet {

enum HostPlaylistResult : int {
  kHostPlaylistLoaded = 0,
  kHostPlaylistOutOfMemory = 1,
  kHostPlaylistCannotOpen = 10,
  kHostPlaylistShortRead = 11,
  kHostPlaylistSeekFailed = 12,
  kHostPlaylistWrongSignature = 20,
  kHostPlaylistVersionTooHigh = 21,
  kHostPlaylistMalformed = 22,
};

enum HostPlaylistEntryType : uint32_t {
  kHostPlaylistFile = 0,
  kHostPlaylistFolder = 1,
};

struct HostPlaylistEntry {
  uint32_t type = kHostPlaylistFile;
  std::string text;
  uint32_t value1 = 0;
  uint32_t value2 = 100;  // folders carry none
};

// 1 when the entry's path is there, 0 when not, -1 when the text is an
// address of another scheme that cannot be checked.
using PathExistsFunction = std::function<int(const std::string& text, uint32_t type)>;

class CHostPlaylistFile {
 public:
  // Opens, reads and closes the file; a HostPlaylistResult.
  int Load(const std::string& path);
  // Reads the playlist from the current position of `stream` to its end,
  // then re-roots the entries against `path`, where the file lies now.
  int ReadFromStream(std::FILE* stream, const std::string& path);
  // Points the entries that lay below the folder recorded in the file into
  // the folder of `pathNow`, when the file has moved; an entry changes only
  // when its new path exists. 0, or 1 when memory ran out.
  int RebaseEntries(const std::string& pathNow);

  const std::vector<HostPlaylistEntry>& GetEntries() const { return entries_; }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  const std::string& GetBasePath() const { return basePath_; }

  // Tests check re-rooting with paths that need not exist.
  void SetPathExists(PathExistsFunction pathExists) { pathExists_ = std::move(pathExists); }

 private:
  std::vector<HostPlaylistEntry> entries_;
  std::string basePath_;
  PathExistsFunction pathExists_;
};

// The folder part of a path: up to and including its last "/" or "\";
// empty when it has none.
std::string GetDirectoryPart(std::string_view path);

// Paths compare without a leading "file://" (in any letter case), without
// regard to ASCII case, and with "/" and "\" as the same separator.
bool SameDirectory(std::string_view a, std::string_view b);

// The length of the trailing part that `a` and `b` share, counted from the
// leftmost separator inside it so that only whole folder names count; the
// whole length of a text that is all shared tail.
size_t CommonTailLength(std::string_view a, std::string_view b);

struct DirectoryPrefixMatch {
  bool matches = false;
  size_t entryLength = 0;   // matched characters of the entry
  size_t folderLength = 0;  // matched characters of the folder
};
// How far `entry` starts with the folders of `folder`, in whole folder names
// (or all of `folder`); a leading "file://" on either side counts into its
// length. It matches when more than the start of the entry (past "x://" of
// an address) agrees.
DirectoryPrefixMatch MatchDirectoryPrefix(std::string_view entry, std::string_view folder);

// Whether the file at `path` begins as a playlist file does: with the
// signature, or with as much of it as the file holds. False for an empty
// file and one that cannot be read: a file cut short in its header is then
// told apart from one that was never a playlist, such as a text file.
bool BeginsAsHostPlaylist(const std::string& path);

// Whether the file (type 0) or folder (type 1) that a path or "file://"
// address names is there: 1 or 0; -1 for an address of another scheme.
int PathExists(const std::string& text, uint32_t type);

}  // namespace rivolet
