/*
 * Turns records and a header into playlist bytes in memory, then writes them to disk in one go.
 * EncodePlaylist lays down the header and base path and appends what EncodeRecord returns for each
 * record, in the order given. Counts and lengths are computed from the data unless the caller set
 * an override, which is written unchecked.
 */
#include "tools/host_playlist/host_playlist_writer.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace host_playlist {

namespace {

constexpr size_t kSignatureBytes = 16;
// Type, value 1 and text length, counted in a record's size.
constexpr uint32_t kRecordFixedBytes = 12;

// Lowest byte first whatever the machine's byte order: 0x10000 becomes 00 00 01 00.
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutText(std::vector<uint8_t>& out, const std::string& text, bool terminate) {
  out.insert(out.end(), text.begin(), text.end());
  if (terminate)
    out.push_back(0);
}

}  // namespace

Record FileRecord(std::string text) {
  Record record;
  record.type = kFileRecord;
  record.text = std::move(text);
  return record;
}

Record FolderRecord(std::string text) {
  Record record;
  record.type = kFolderRecord;
  record.text = std::move(text);
  // A new Record holds value 2 as 0, not as absent, so without this reset four more bytes would
  // follow the text.
  record.value2.reset();
  return record;
}

std::vector<uint8_t> EncodeRecord(const Record& record) {
  std::vector<uint8_t> tail;
  PutText(tail, record.text, record.terminate);
  // Taken before value 2 and the padding join the tail, so that the length covers the text and its
  // zero only.
  const auto textBytes = static_cast<uint32_t>(tail.size());
  if (record.value2)
    PutLe32(tail, *record.value2);
  tail.insert(tail.end(), record.padding, 0);

  std::vector<uint8_t> out;
  // The size leaves out its own four bytes: file text "ab" gives a tail of 3 + 4 = 7, so 19 is
  // written and the record takes 23 bytes.
  PutLe32(out, record.size.value_or(kRecordFixedBytes + static_cast<uint32_t>(tail.size())));
  PutLe32(out, record.type);
  PutLe32(out, record.value1);
  PutLe32(out, record.textLength.value_or(textBytes));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

std::vector<uint8_t> EncodePlaylist(const Header& header, const std::vector<Record>& records) {
  std::vector<uint8_t> basePath;
  PutText(basePath, header.basePath, header.terminateBasePath);

  std::vector<uint8_t> out(header.signature.begin(), header.signature.end());
  // Cuts a longer signature and fills a shorter one with zeros, which keeps the fields after it at
  // fixed offsets.
  out.resize(kSignatureBytes, 0);
  PutLe32(out, 0);
  PutLe32(out, header.version);
  PutLe32(out, header.headerWord);
  PutLe32(out, 0);
  PutLe32(out, header.entryCount.value_or(static_cast<uint32_t>(records.size())));
  PutLe32(out, header.basePathLength.value_or(static_cast<uint32_t>(basePath.size())));
  out.insert(out.end(), basePath.begin(), basePath.end());
  for (const Record& record : records) {
    const std::vector<uint8_t> bytes = EncodeRecord(record);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (file)
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so a late write error shows in the check below.
  if (file)
    file.close();
  if (!file) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host_playlist
