// Writes a playlist file in the host media player's binary form, as the
// player hands it to the launcher.
//
//   make-host-playlist [-b BASE] OUTPUT ITEM...
//     -u PATH   a file entry "file://" + the absolute PATH (what the player
//               writes for a local file)
//     -f TEXT   a file entry with TEXT as it stands
//     -d TEXT   a folder entry
//     -b BASE   the path recorded as the playlist's own (default: OUTPUT's
//               absolute path), to pretend the file was written elsewhere
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host_playlist/host_playlist_writer.h"

namespace {

int Usage() {
  std::fputs(
      "usage: make-host-playlist [-b BASE] OUTPUT [-u PATH | -f TEXT | -d TEXT]...\n"
      "  -u PATH  file entry \"file://\" + absolute PATH\n"
      "  -f TEXT  file entry TEXT as it stands\n"
      "  -d TEXT  folder entry TEXT\n"
      "  -b BASE  path recorded as the playlist's own (default: OUTPUT's absolute path)\n",
      stderr);
  return 2;
}

std::string Absolute(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string base;
  bool baseGiven = false;
  std::vector<host_playlist::Record> records;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const bool takesValue = option == "-u" || option == "-f" || option == "-d" || option == "-b";
    if (takesValue) {
      if (i + 1 >= argc)
        return Usage();
      const std::string value = argv[++i];
      if (option == "-u")
        records.push_back(host_playlist::FileRecord("file://" + Absolute(value)));
      else if (option == "-f")
        records.push_back(host_playlist::FileRecord(value));
      else if (option == "-d")
        records.push_back(host_playlist::FolderRecord(value));
      else {
        base = value;
        baseGiven = true;
      }
    } else if (output.empty() && !option.starts_with("-")) {
      output = argv[i];
    } else {
      return Usage();
    }
  }
  if (output.empty())
    return Usage();

  host_playlist::Header header;
  header.basePath = baseGiven ? base : Absolute(output);
  std::string error;
  if (!host_playlist::WriteFile(output, host_playlist::EncodePlaylist(header, records), &error)) {
    std::fprintf(stderr, "make-host-playlist: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
