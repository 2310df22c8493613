// velmoria-burn run as a user runs it, against the emulated layer: when the
// layer left every unit out, the user reads the layer's own reason beside
// "no recorder found".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "emu_bus.h"

extern char** environ;

namespace emu_test {
namespace {

// One second of 16-bit stereo silence at 44.1 kHz.
void WriteSilentWav(const std::filesystem::path& path) {
  constexpr uint32_t kDataBytes = 44100 * 4;
  const auto le32 = [](uint32_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  const auto le16 = [](uint16_t v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
  };
  std::ofstream out(path, std::ios::binary);
  out << "RIFF" << le32(36 + kDataBytes) << "WAVE"
      << "fmt " << le32(16) << le16(1) << le16(2) << le32(44100) << le32(44100 * 4) << le16(4)
      << le16(16) << "data" << le32(kDataBytes) << std::string(kDataBytes, '\0');
}

struct BurnRun {
  int exitCode = -1;
  std::string errors;
};

// The tool with these arguments in `folder`, its standard error in a file.
BurnRun RunBurn(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  const std::string program = std::string(VELMORIA_BUILD_DIR) + "/tools/velmoria-burn";
  const std::string errorsFile = (folder / "stderr.txt").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_EXCL,
                                   0600);
  BurnRun run;
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0)
    return run;
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  std::ifstream in(errorsFile);
  run.errors.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

TEST(BurnTool, NoRecorderFoundSaysWhyTheLayerLeftTheUnitOut) {
  TempDir dir;
  const auto units = dir.path() / "units.txt";
  std::ofstream(units) << "[unit]\nmedium = cdr74\nimage = missing/disc\n";
  WriteSilentWav(dir.path() / "silence.wav");
  ASSERT_EQ(setenv("ZELK_ASPI_LAYER", "emu", 1), 0);
  ASSERT_EQ(setenv("ZELK_EMU_UNITS", units.c_str(), 1), 0);
  const BurnRun run = RunBurn(dir.path(), {"--simulate", (dir.path() / "silence.wav").string()});
  unsetenv("ZELK_ASPI_LAYER");
  unsetenv("ZELK_EMU_UNITS");

  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_EQ(run.errors, "no recorder found: Emulated recorders: 0 unit(s) from " + units.string() +
                            "; unit 1 cannot keep its disc: the image folder " +
                            (dir.path() / "missing").string() + " does not exist\n");
}

}  // namespace
}  // namespace emu_test
