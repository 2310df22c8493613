#include "launcher/host_playlist_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <new>

#include "platform/ascii_case.h"

namespace rivolet {

namespace {

constexpr char kSignature[16] = {'Q', 'u', 'i', 'l', 'l', 'o', 'n', ' ',
                                 'P', 'l', 'a', 'y', 'L', 'i', 's', 't'};
constexpr size_t kHeaderSize = 40;
constexpr uint32_t kMaxVersion = 0x10000;
constexpr uint32_t kMinHeaderWord = 12;
// A record's size counts type, value 1 and text length at least.
constexpr uint32_t kMinRecordSize = 12;
// Size, type, value 1 and text length: read before the record's type is known.
constexpr size_t kRecordPrefixSize = 16;
constexpr size_t kValue2Size = 4;
constexpr std::string_view kFileScheme = "file://";

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads a stream whose remaining length is known, so that a length taken
// from the file can be held against it before anything is read or made.
class BoundedReader {
 public:
  BoundedReader(std::FILE* stream, uint64_t remaining) : stream_(stream), remaining_(remaining) {}

  bool Fits(uint64_t length) const { return length <= remaining_; }

  int Read(void* out, size_t length) {
    if (length == 0)
      return kHostPlaylistLoaded;
    if (std::fread(out, 1, length, stream_) != length)
      return kHostPlaylistShortRead;
    remaining_ = length <= remaining_ ? remaining_ - length : 0;
    return kHostPlaylistLoaded;
  }

  int Skip(uint64_t length) {
    if (!Fits(length))
      return kHostPlaylistMalformed;
    if (length > 0 && fseeko(stream_, static_cast<off_t>(length), SEEK_CUR) != 0)
      return kHostPlaylistSeekFailed;
    remaining_ -= length;
    return kHostPlaylistLoaded;
  }

 private:
  std::FILE* stream_;
  uint64_t remaining_;
};

// How many bytes lie between the stream's position and its end; false when
// the stream cannot seek.
bool RemainingLength(std::FILE* stream, uint64_t* remaining) {
  const off_t start = ftello(stream);
  if (start < 0 || fseeko(stream, 0, SEEK_END) != 0)
    return false;
  const off_t end = ftello(stream);
  if (end < 0 || fseeko(stream, start, SEEK_SET) != 0)
    return false;
  *remaining = end >= start ? static_cast<uint64_t>(end - start) : 0;
  return true;
}

// Up to the first zero: the host writes zero-terminated texts.
std::string TextUpToZero(const char* bytes, size_t length) {
  const void* zero = std::memchr(bytes, 0, length);
  return std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : length);
}

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool SamePathChar(char a, char b) {
  return (IsSeparator(a) && IsSeparator(b)) ||
         platform::FoldAsciiCase(a) == platform::FoldAsciiCase(b);
}

// 7 when `text` begins with "file://" in any letter case, else 0.
size_t FileSchemeLength(std::string_view text) {
  return platform::EqualsIgnoringAsciiCase(text.substr(0, kFileScheme.size()), kFileScheme)
             ? kFileScheme.size()
             : 0;
}

bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// Where the path of `text` starts behind an address scheme ("file://",
// "x://"); 0 for a plain path.
size_t AddressPathStart(std::string_view text) {
  size_t start = FileSchemeLength(text);
  const std::string_view rest = text.substr(start);
  const size_t mark = rest.find("://");
  if (mark != std::string_view::npos && mark > 0) {
    bool scheme = true;
    for (size_t i = 0; i < mark; ++i)
      scheme = scheme && IsSchemeChar(rest[i]);
    if (scheme)
      start += mark + 3;
  }
  return start;
}

}  // namespace

bool BeginsAsHostPlaylist(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  char bytes[sizeof kSignature];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = read(fd, bytes + got, sizeof bytes - got);
    if (n <= 0)
      break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  return got > 0 && std::memcmp(bytes, kSignature, got) == 0;
}

int CHostPlaylistFile::Load(const std::string& path) {
  // Opened without waiting: a pipe named as the playlist would otherwise
  // hold the launcher until some other program wrote to it. Only a plain
  // file is a playlist; a folder, pipe or device is not read at all.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> stream(nullptr, &std::fclose);
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0)
    stream.reset(fdopen(fd, "rb"));
  if (!stream) {
    if (fd >= 0)
      close(fd);
    entries_.clear();
    basePath_.clear();
    return kHostPlaylistCannotOpen;
  }
  return ReadFromStream(stream.get(), path);
}

int CHostPlaylistFile::ReadFromStream(std::FILE* stream, const std::string& path) {
  entries_.clear();
  basePath_.clear();
  try {
    uint64_t fileSize = 0;
    if (!RemainingLength(stream, &fileSize))
      return kHostPlaylistSeekFailed;
    BoundedReader reader(stream, fileSize);

    uint8_t header[kHeaderSize];
    if (const int result = reader.Read(header, sizeof header); result != kHostPlaylistLoaded)
      return result;
    if (std::memcmp(header, kSignature, sizeof kSignature) != 0)
      return kHostPlaylistWrongSignature;
    if (ReadLe32(header + 20) > kMaxVersion)
      return kHostPlaylistVersionTooHigh;
    if (ReadLe32(header + 24) < kMinHeaderWord)
      return kHostPlaylistMalformed;
    const uint32_t count = ReadLe32(header + 32);
    const uint32_t basePathLength = ReadLe32(header + 36);

    if (!reader.Fits(basePathLength))
      return kHostPlaylistMalformed;
    std::string basePath(basePathLength, '\0');
    if (const int result = reader.Read(basePath.data(), basePath.size());
        result != kHostPlaylistLoaded)
      return result;
    basePath_ = TextUpToZero(basePath.data(), basePath.size());

    // Every record takes at least its prefix: a count that the rest of the
    // file cannot hold is a damaged header, not a reason to read on.
    if (!reader.Fits(uint64_t{count} * kRecordPrefixSize))
      return kHostPlaylistMalformed;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t prefix[kRecordPrefixSize];
      if (const int result = reader.Read(prefix, sizeof prefix); result != kHostPlaylistLoaded)
        return result;
      const uint32_t size = ReadLe32(prefix);
      const uint32_t type = ReadLe32(prefix + 4);
      if (size < kMinRecordSize)
        return kHostPlaylistMalformed;
      // What follows the prefix up to the record's end.
      const uint64_t body = size - kMinRecordSize;
      if (!reader.Fits(body))
        return kHostPlaylistMalformed;
      if (type != kHostPlaylistFile && type != kHostPlaylistFolder) {
        if (const int result = reader.Skip(body); result != kHostPlaylistLoaded)
          return result;
        continue;
      }
      HostPlaylistEntry entry;
      entry.type = type;
      entry.value1 = ReadLe32(prefix + 8);
      const uint32_t textLength = ReadLe32(prefix + 12);
      const uint64_t trailer = type == kHostPlaylistFile ? kValue2Size : 0;
      // The text and a file's value 2 lie inside the record.
      if (textLength == 0 || textLength > body || body - textLength < trailer)
        return kHostPlaylistMalformed;
      std::string text(textLength, '\0');
      if (const int result = reader.Read(text.data(), text.size()); result != kHostPlaylistLoaded)
        return result;
      if (text.back() != '\0')
        return kHostPlaylistMalformed;
      entry.text = TextUpToZero(text.data(), text.size());
      if (type == kHostPlaylistFile) {
        uint8_t value2[kValue2Size];
        if (const int result = reader.Read(value2, sizeof value2); result != kHostPlaylistLoaded)
          return result;
        entry.value2 = ReadLe32(value2);
      }
      if (const int result = reader.Skip(body - textLength - trailer);
          result != kHostPlaylistLoaded)
        return result;
      entries_.push_back(std::move(entry));
    }
  } catch (const std::bad_alloc&) {
    return kHostPlaylistOutOfMemory;
  }
  RebaseEntries(path);
  return kHostPlaylistLoaded;
}

int CHostPlaylistFile::RebaseEntries(const std::string& pathNow) {
  try {
    const std::string newFolder = GetDirectoryPart(pathNow);
    const std::string oldFolder = GetDirectoryPart(basePath_);
    if (newFolder.empty() || oldFolder.empty() || SameDirectory(newFolder, oldFolder))
      return 0;
    const size_t tail = CommonTailLength(newFolder, oldFolder);
    const bool newFolderIsAddress = FileSchemeLength(newFolder) > 0;
    for (HostPlaylistEntry& entry : entries_) {
      const DirectoryPrefixMatch match = MatchDirectoryPrefix(entry.text, oldFolder);
      if (!match.matches)
        continue;
      const size_t unmatched = oldFolder.size() - match.folderLength;
      if (unmatched > tail || unmatched > newFolder.size())
        continue;
      // A "file://" entry stays an address, so that it is still passed on
      // as a file after it moved.
      std::string moved;
      const size_t scheme = FileSchemeLength(entry.text);
      if (scheme > 0 && !newFolderIsAddress)
        moved = entry.text.substr(0, scheme);
      moved += newFolder.substr(0, newFolder.size() - unmatched);
      moved += entry.text.substr(match.entryLength);
      const int exists =
          pathExists_ ? pathExists_(moved, entry.type) : PathExists(moved, entry.type);
      if (exists != 0)
        entry.text = std::move(moved);
    }
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

std::string GetDirectoryPart(std::string_view path) {
  const size_t last = path.find_last_of("/\\");
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last + 1));
}

bool SameDirectory(std::string_view a, std::string_view b) {
  a.remove_prefix(FileSchemeLength(a));
  b.remove_prefix(FileSchemeLength(b));
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!SamePathChar(a[i], b[i]))
      return false;
  }
  return true;
}

size_t CommonTailLength(std::string_view a, std::string_view b) {
  a.remove_prefix(FileSchemeLength(a));
  b.remove_prefix(FileSchemeLength(b));
  size_t shared = 0;
  while (shared < a.size() && shared < b.size() &&
         SamePathChar(a[a.size() - 1 - shared], b[b.size() - 1 - shared]))
    ++shared;
  if (shared == a.size() || shared == b.size())
    return shared;
  const std::string_view tail = a.substr(a.size() - shared);
  const size_t separator = tail.find_first_of("/\\");
  return separator == std::string_view::npos ? 0 : shared - separator;
}

DirectoryPrefixMatch MatchDirectoryPrefix(std::string_view entry, std::string_view folder) {
  DirectoryPrefixMatch match;
  size_t e = FileSchemeLength(entry);
  size_t f = FileSchemeLength(folder);
  match.entryLength = e;
  match.folderLength = f;
  while (e < entry.size() && f < folder.size() && SamePathChar(entry[e], folder[f])) {
    ++e;
    ++f;
    if (IsSeparator(entry[e - 1])) {
      match.entryLength = e;
      match.folderLength = f;
    }
  }
  if (f == folder.size()) {
    match.entryLength = e;
    match.folderLength = f;
  }
  match.matches = match.entryLength > AddressPathStart(entry);
  return match;
}

int PathExists(const std::string& text, uint32_t type) {
  const std::string path = text.substr(FileSchemeLength(text));
  if (path.find("://") != std::string::npos)
    return -1;
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0)
    return 0;
  if (type == kHostPlaylistFile)
    return S_ISDIR(st.st_mode) ? 0 : 1;
  // A folder counts when it could be entered.
  if (type == kHostPlaylistFolder)
    return S_ISDIR(st.st_mode) && access(path.c_str(), X_OK) == 0 ? 1 : 0;
  return 0;
}

}  // namespace rivolet
