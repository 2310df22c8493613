/*
 * Turns the bytes of a pack file into a table of texts by key. ReadLanguagePackFile fetches the
 * bytes under the size limit, ReadHeader checks the magic and the four strings and notes where the
 * entries begin, and ReadEntries fills the table from there; Load chains the last two. ReadHeader
 * empties the table and the loaded flag, so it has to run before ReadEntries on the same object.
 * The parsing goes through PackReader, whose results are tested one by one before their values are
 * used.
 */
#include "wizard/lang/language_pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "wizard/lang/utf8.h"

namespace tesmond {
namespace {

constexpr std::string_view kMagic1 = "LANGPACK";
constexpr std::string_view kMagic2 = "LANGPCK2";
constexpr uint32_t kHighestVersion = 1;
constexpr uint32_t kEntryUsed = 1;

// Reads forward through bytes; every read that would pass the end fails and
// leaves the reader failed.
class PackReader {
 public:
  explicit PackReader(std::span<const uint8_t> data) : data_(data) {}

  size_t position() const { return pos_; }
  size_t left() const { return data_.size() - pos_; }

  std::optional<uint32_t> U32() {
    if (left() < 4)
      return std::nullopt;
    const uint8_t* p = data_.data() + pos_;
    pos_ += 4;
    // Put together byte by byte, so the host's byte order does not matter: 01 02 00 00 gives 1 + 2
    // * 256 = 513.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }

  std::optional<std::string_view> Bytes(size_t n) {
    // Compared with what is left, not as pos_ + n, which could wrap for a huge n.
    if (left() < n)
      return std::nullopt;
    std::string_view out(reinterpret_cast<const char*>(data_.data()) + pos_, n);
    pos_ += n;
    return out;
  }

  // A counted string: its length takes the final zero in; a length of 0
  // leaves no room for it, and a string whose last byte is not zero is cut
  // short or foreign. Text behind an inner zero is not part of the string.
  std::optional<std::string> String() {
    const auto length = U32();
    if (!length || *length == 0)
      return std::nullopt;
    const auto body = Bytes(*length);
    if (!body || body->back() != '\0')
      return std::nullopt;
    // The last byte is known to be zero, so find always succeeds: "ab\0" with length 3 gives "ab",
    // "a\0b\0" with length 4 gives "a".
    return std::string(body->substr(0, body->find('\0')));
  }

  bool SkipTo(size_t position) {
    if (position < pos_ || position > data_.size())
      return false;
    pos_ = position;
    return true;
  }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace

bool CLanguagePack::ReadHeader(std::span<const uint8_t> file, LanguagePackHeader* header) {
  table_.clear();
  loaded_ = false;
  strings_ = {};
  PackReader in(file);
  const auto magic = in.Bytes(8);
  if (!magic)
    return false;
  LanguagePackHeader h;
  if (*magic == kMagic2) {
    const auto version = in.U32();
    const auto layout = in.U32();
    if (!version || !layout)
      return false;
    h.version = *version;
    h.layout = *layout;
  } else if (*magic != kMagic1) {
    return false;
  }
  // A "LANGPACK" file keeps the default version 0 and layout 0 and so passes here.
  if (h.version > kHighestVersion)
    return false;
  const auto headerLength = in.U32();
  if (!headerLength)
    return false;
  const size_t stringsStart = in.position();
  std::array<std::string, 4> strings;
  for (std::string& s : strings) {
    auto read = in.String();
    if (!read)
      return false;
    s = ValidUtf8(*read);
  }
  // The header length must cover the strings and stay inside the file.
  if (in.position() - stringsStart > *headerLength ||
      !in.SkipTo(stringsStart + size_t{*headerLength}))
    return false;
  // Stored only once the whole header has passed; after a failure the four strings stay empty and
  // *header is untouched.
  strings_ = std::move(strings);
  // Counted from the start of the file: "LANGPACK" with a header length of 40 gives 8 + 4 + 40 =
  // 52.
  h.entriesOffset = in.position();
  *header = h;
  return true;
}

bool CLanguagePack::ReadEntries(std::span<const uint8_t> table, bool clearFirst, uint32_t layout) {
  if (clearFirst) {
    table_.clear();
    loaded_ = false;
  }
  PackReader in(table);
  const auto count = in.U32();
  if (!count)
    return false;
  // Entries are gathered here first, so a table that breaks off halfway adds nothing to table_.
  std::unordered_map<std::string, std::string> read;
  // The count is not used to reserve memory: one that is far too high merely fails at the first
  // entry that is not there.
  for (uint32_t i = 0; i < *count; ++i) {
    size_t entryEnd = 0;
    if (layout > 0) {
      const auto length = in.U32();
      if (!length || *length > in.left())
        return false;
      // Cannot pass the end of the table, as the length was just checked against the bytes left;
      // the SkipTo below relies on that.
      entryEnd = in.position() + *length;
    }
    auto key = in.String();
    auto text = in.String();
    // The two further strings are read only to step over them and to check them.
    if (!key || !text || !in.String() || !in.String())
      return false;
    uint32_t flags = kEntryUsed;
    if (layout > 0) {
      // The first test must come first, or the unsigned subtraction would wrap. An entry of length
      // 30 whose strings take 22 bytes has 8 left: 4 for the flags, and 4 that SkipTo passes over.
      if (in.position() > entryEnd || entryEnd - in.position() < 4)
        return false;
      flags = *in.U32();
      in.SkipTo(entryEnd);
    }
    // An unused entry must still be well formed, but its text is dropped. Of several used entries
    // with one key the last wins.
    if (flags & kEntryUsed)
      read.insert_or_assign(std::move(*key), ValidUtf8(*text));
  }
  for (auto& [key, text] : read)
    table_.insert_or_assign(key, std::move(text));
  loaded_ = true;
  return true;
}

bool CLanguagePack::Load(std::span<const uint8_t> file) {
  LanguagePackHeader header;
  if (!ReadHeader(file, &header))
    return false;
  return ReadEntries(file.subspan(header.entriesOffset), true, header.layout);
}

const std::string& CLanguagePack::GetHeaderString(int number) const {
  static const std::string kNone;
  if (number < 1 || number > 4)
    return kNone;
  return strings_[static_cast<size_t>(number - 1)];
}

const std::string* CLanguagePack::Lookup(std::string_view key) const {
  // The map is keyed by std::string, hence the copy. The returned pointer holds only until the
  // table next changes.
  const auto it = table_.find(std::string(key));
  return it == table_.end() ? nullptr : &it->second;
}

bool ReadLanguagePackFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why) {
  bytes->clear();
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *why = std::strerror(errno);
    return false;
  }
  struct stat st {};
  bool ok = false;
  if (::fstat(fd, &st) != 0) {
    *why = std::strerror(errno);
  } else if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
  } else if (static_cast<uint64_t>(st.st_size) > kMaxLanguagePackBytes) {
    *why = "too large for a language pack";
  } else {
    // One byte more than the size, so that a file that grew meanwhile past
    // the limit is noticed.
    bytes->resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    ok = true;
    // For a file of 100 bytes the buffer has 101: the first read may bring 100, and the next
    // returns 0 and ends the loop. A full buffer means the file has grown, so it is doubled, up to
    // one byte past the limit.
    while (got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, bytes->size() - got);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        *why = std::strerror(errno);
        ok = false;
        break;
      }
      if (n == 0)
        break;
      got += static_cast<size_t>(n);
      if (got == bytes->size() && got <= kMaxLanguagePackBytes)
        bytes->resize(std::min<uint64_t>(got * 2, kMaxLanguagePackBytes + 1));
    }
    if (ok && got > kMaxLanguagePackBytes) {
      *why = "too large for a language pack";
      ok = false;
    }
    // Cuts off the spare byte, or leaves the buffer empty after a failure.
    bytes->resize(ok ? got : 0);
  }
  ::close(fd);
  return ok;
}

std::string ReadLanguagePackName(const std::string& path) {
  std::vector<uint8_t> bytes;
  std::string why;
  CLanguagePack pack;
  LanguagePackHeader header;
  if (!ReadLanguagePackFile(path, &bytes, &why) || !pack.ReadHeader(bytes, &header))
    return {};
  return pack.GetLanguageName();
}

}  // namespace tesmond
