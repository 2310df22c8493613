// velmoria-burn run from the libraries' own folder, as the program's folder
// was the current one where the engine came from: a write leaves every file
// beside the libraries as it was (the message file included), and what the
// engine keeps between runs is in the user's state folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "emu_bus.h"

extern char** environ;

namespace emu_test {
namespace {

namespace fs = std::filesystem;

// Where the build put them, wherever that is.
const fs::path kEngineLibrary = VELMORIA_ENGINE_LIBRARY;
const fs::path kBurnTool = VELMORIA_BURN_TOOL;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// One second of 16-bit stereo silence at 44.1 kHz.
void WriteSilentWav(const fs::path& path) {
  constexpr uint32_t kDataBytes = 44100 * 4;
  std::ofstream out(path, std::ios::binary);
  out << "RIFF" << Le32(36 + kDataBytes) << "WAVE"
      << "fmt " << Le32(16) << Le16(1) << Le16(2) << Le32(44100) << Le32(44100 * 4) << Le16(4)
      << Le16(16) << "data" << Le32(kDataBytes) << std::string(kDataBytes, '\0');
}

struct Seen {
  std::uintmax_t size = 0;
  fs::file_time_type written;
  bool operator==(const Seen&) const = default;
};

// Every file and folder under `folder`: its size (files) and last write.
std::map<std::string, Seen> Snapshot(const fs::path& folder) {
  std::map<std::string, Seen> seen;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    Seen& one = seen[fs::relative(entry.path(), folder).string()];
    one.size = entry.is_regular_file() ? entry.file_size() : 0;
    one.written = entry.last_write_time();
  }
  return seen;
}

// The tool run in `currentFolder`; its exit code, its standard error in
// `errors`.
int RunBurnIn(const fs::path& currentFolder, const std::vector<std::string>& arguments,
              const fs::path& errors) {
  std::vector<char*> argv{const_cast<char*>(kBurnTool.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, currentFolder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, kBurnTool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (failed != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// The unit refuses the track's second cache flush, so the write ends before
// the two minutes of a real fixation; identification, the message file and
// the track are all behind it by then.
TEST(UserFiles, AWriteChangesNothingBesideTheLibraries) {
  const fs::path libraries = kEngineLibrary.parent_path();
  ASSERT_TRUE(fs::exists(libraries / "MSG" / "SCSI.MSG"));
  TempDir dir;
  const fs::path units = dir.path() / "units.txt";
  std::ofstream(units) << "[unit]\nvendor = MITSUMI\nproduct = CR-2801TE\nwrite_speeds = 1 2 4 8\n"
                          "medium = cdr74\nimage = disc\nfault = op 35 #2 check 3/0C/00\n";
  const fs::path wav = dir.path() / "one.wav";
  WriteSilentWav(wav);
  const fs::path state = dir.path() / "state";
  fs::create_directories(dir.path() / "settings");
  setenv("ZELK_ASPI_LAYER", "emu", 1);
  setenv("ZELK_EMU_UNITS", units.c_str(), 1);
  setenv("VELMORIA_CONFIG_DIR", (dir.path() / "settings").c_str(), 1);
  setenv("VELMORIA_STATE_DIR", state.c_str(), 1);

  const auto before = Snapshot(libraries);
  const int exitCode = RunBurnIn(libraries, {wav.string()}, dir.path() / "stderr.txt");
  const auto after = Snapshot(libraries);
  unsetenv("ZELK_ASPI_LAYER");
  unsetenv("ZELK_EMU_UNITS");
  unsetenv("VELMORIA_CONFIG_DIR");
  unsetenv("VELMORIA_STATE_DIR");

  EXPECT_EQ(exitCode, 1) << ReadAll(dir.path() / "stderr.txt");
  ASSERT_TRUE(fs::exists(dir.path() / "disc.log")) << "the unit was never reached";
  for (const auto& [name, seen] : after)
    EXPECT_TRUE(before.contains(name)) << name << " appeared beside the libraries";
  for (const auto& [name, seen] : before) {
    const auto now = after.find(name);
    EXPECT_TRUE(now != after.end() && now->second == seen) << name << " changed or went";
  }
  EXPECT_EQ(ReadAll(state / "devicelist_cdr.txt"), "MITSUMI CR-2801TE\n");
  EXPECT_NE(ReadAll(state / "SCSI.MSG").find("MITSUMICR-2801TE=0;0"), std::string::npos);
}

}  // namespace
}  // namespace emu_test
