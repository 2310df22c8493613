// One language pack file: a header naming its language and a table of texts
// by key. All numbers are unsigned 32-bit little-endian; a string is a
// length that counts its terminating zero, then that many bytes, the last a
// zero.
//
//   "LANGPACK" | "LANGPCK2" version layout     magic (version 0 or 1 and the
//                                              entry layout word: pack 2 only)
//   header length, strings 1 to 4, padding     string 3 is the language name
//   entry count N, N entries                   layout 0: key, text, 2 strings
//                                              layout > 0: length, key, text,
//                                              2 strings, flags (bit 0: used)
//
// A pack comes from outside: every length is checked against the bytes that
// are there, and a pack that breaks any rule is refused whole.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tesmond {

// Larger files are refused unread; real packs are a few hundred kilobytes.
inline constexpr uint64_t kMaxLanguagePackBytes = uint64_t{16} << 20;

struct LanguagePackHeader {
  uint32_t version = 0;      // 0 for "LANGPACK" files
  uint32_t layout = 0;       // entry layout word; 0 for "LANGPACK" files
  size_t entriesOffset = 0;  // where the entry count starts
};

class CLanguagePack {
 public:
  // Reads the header at the start of `file`: forgets the texts, fills the
  // four header strings. False for a foreign or damaged header.
  bool ReadHeader(std::span<const uint8_t> file, LanguagePackHeader* header);
  // Reads the entry table `table` (from the entry count to the end of the
  // file). A damaged table fails the whole pack and leaves it not loaded.
  bool ReadEntries(std::span<const uint8_t> table, bool clearFirst, uint32_t layout);
  // Header and entries of a whole file.
  bool Load(std::span<const uint8_t> file);

  bool IsLoaded() const { return loaded_; }
  // Strings 1 to 4 of the header; string 3 is the language name.
  const std::string& GetHeaderString(int number) const;
  const std::string& GetLanguageName() const { return strings_[2]; }
  // The text of a key (exact, case-sensitive), or null.
  const std::string* Lookup(std::string_view key) const;

 private:
  bool loaded_ = false;
  std::array<std::string, 4> strings_;
  std::unordered_map<std::string, std::string> table_;
};

// The bytes of a pack file. Only a regular file of at most
// kMaxLanguagePackBytes is read; a FIFO, a device or a folder is refused
// without waiting on it. False with `why` set.
bool ReadLanguagePackFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* why);

// The language name in the header of the pack at `path`; empty when the file
// is no readable pack.
std::string ReadLanguagePackName(const std::string& path);

}  // namespace tesmond
