// Writes playlist files in the host media player's binary form, for sample
// playlists and for tests. Every field can be set by hand, so that damaged
// files are as easy to make as sound ones.
//
// Layout (unsigned 32-bit little-endian numbers):
//   header (40 bytes): signature (16), reserved, version, header word,
//   reserved, entry count, base path length; then the base path bytes;
//   then one record per entry: size (bytes after the size field), type,
//   value 1, text length (with the terminating zero), text, value 2 (file
//   records only), padding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host_playlist {

inline constexpr std::string_view kSignature = "Quillon PlayList";
inline constexpr uint32_t kFileRecord = 0;
inline constexpr uint32_t kFolderRecord = 1;

struct Record {
  uint32_t type = kFileRecord;
  uint32_t value1 = 0;
  // Written as it stands; the terminating zero is added unless `terminate`
  // is false.
  std::string text;
  bool terminate = true;
  // Written after the text of file records; nullopt leaves it out.
  std::optional<uint32_t> value2 = 0;
  uint32_t padding = 0;
  // Override the counted fields; nullopt writes what the record holds.
  std::optional<uint32_t> size;
  std::optional<uint32_t> textLength;
};

struct Header {
  std::string signature = std::string(kSignature);  // the first 16 bytes are written
  uint32_t version = 0x10000;
  uint32_t headerWord = 12;
  // The full path the playlist file has when it is written; zero-terminated
  // unless `terminateBasePath` is false.
  std::string basePath;
  bool terminateBasePath = true;
  std::optional<uint32_t> entryCount;
  std::optional<uint32_t> basePathLength;
};

// A file record for `text`, with value 2 as the host writes it.
Record FileRecord(std::string text);
// A folder record: no value 2.
Record FolderRecord(std::string text);

// The bytes of one record.
std::vector<uint8_t> EncodeRecord(const Record& record);
// The bytes of a whole file.
std::vector<uint8_t> EncodePlaylist(const Header& header, const std::vector<Record>& records);

// Writes the bytes to `path`, replacing the file; false with `error` set.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace host_playlist
