// Writes a playlist file in the host media player's binary form, as the
// player hands it to the launcher.
//
//   make-host-playlist [-b BASE] OUTPUT ITEM...
//     PATH      a file entry "file://" + the absolute PATH (what the player
//               writes for a local file), so that a list of files such as
//               ~/Music/*.mp3 makes a playlist as it stands
//     -u PATH   the same, for a PATH that begins with "-"
//     -f TEXT   a file entry with TEXT as it stands
//     -d TEXT   a folder entry
//     -b BASE   the path recorded as the playlist's own (default: OUTPUT's
//               absolute path), to pretend the file was written elsewhere
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tools/host_playlist/host_playlist_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: make-host-playlist [-b BASE] OUTPUT [PATH | -u PATH | -f TEXT | -d TEXT]...\n"
    "Writes the media player's playlist file OUTPUT, for rivolet -p OUTPUT.\n"
    "  PATH     file entry \"file://\" + absolute PATH\n"
    "  -u PATH  the same, also for a PATH that begins with \"-\"\n"
    "  -f TEXT  file entry TEXT as it stands\n"
    "  -d TEXT  folder entry TEXT\n"
    "  -b BASE  path recorded as the playlist's own (default: OUTPUT's absolute path)\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A file that is there and holds something other than a playlist: most
// likely the first of a list of music files where OUTPUT was left out, which
// must not be written over.
bool IsOtherFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  std::string start(host_playlist::kSignature.size(), '\0');
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  start.resize(static_cast<size_t>(in.gcount()));
  return !start.empty() && start != host_playlist::kSignature;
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
    if (option == "-h" || option == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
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
    } else if (option.starts_with("-")) {
      return Usage();
    } else if (output.empty()) {
      output = argv[i];
    } else {
      records.push_back(host_playlist::FileRecord("file://" + Absolute(argv[i])));
    }
  }
  if (output.empty())
    return Usage();
  if (IsOtherFile(output)) {
    std::fprintf(stderr,
                 "make-host-playlist: %s is there and is not a playlist; not written over\n",
                 output.c_str());
    return 1;
  }

  host_playlist::Header header;
  header.basePath = baseGiven ? base : Absolute(output);
  std::string error;
  if (!host_playlist::WriteFile(output, host_playlist::EncodePlaylist(header, records), &error)) {
    std::fprintf(stderr, "make-host-playlist: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
