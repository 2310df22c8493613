// Feeds arbitrary bytes to the launcher as the host player's playlist file,
// read from a path other than the one recorded in it so that every entry
// goes through re-rooting too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "launcher/host_playlist_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0)
    return 0;
  std::FILE* stream = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!stream)
    return 0;
  rivolet::CHostPlaylistFile file;
  // Half of the moved paths "exist", without touching the file system.
  file.SetPathExists([](const std::string& text, uint32_t) { return text.size() % 2 ? 1 : 0; });
  file.ReadFromStream(stream, "D:\\Backup\\Music\\now.qpl");
  std::fclose(stream);
  for (const rivolet::HostPlaylistEntry& entry : file.GetEntries())
    rivolet::MatchDirectoryPrefix(entry.text, file.GetBasePath());
  return 0;
}
