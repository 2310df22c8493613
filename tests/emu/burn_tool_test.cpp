// velmoria-burn run as a user runs it, against the emulated layer: when the
// layer left every unit out, the user reads the layer's own reason beside
// "no recorder found".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "emu_bus.h"

extern char** environ;

namespace emu_test {
namespace {

std::string Le32(uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}

std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8)};
}

// One second of 16-bit stereo silence at 44.1 kHz.
void WriteSilentWav(const std::filesystem::path& path) {
  constexpr uint32_t kDataBytes = 44100 * 4;
  std::ofstream out(path, std::ios::binary);
  out << "RIFF" << Le32(36 + kDataBytes) << "WAVE"
      << "fmt " << Le32(16) << Le16(1) << Le16(2) << Le32(44100) << Le32(44100 * 4) << Le16(4)
      << Le16(16) << "data" << Le32(kDataBytes) << std::string(kDataBytes, '\0');
}

struct BurnRun {
  int exitCode = -1;
  std::string errors;
  std::string output;
};

// The tool with these arguments in `folder`, its standard error in a file.
BurnRun RunBurn(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                const std::string& program = std::string(VELMORIA_BUILD_DIR) +
                                             "/tools/velmoria-burn") {
  const std::string errorsFile = (folder / "stderr.txt").string();
  const std::string outputFile = (folder / "stdout.txt").string();
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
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
  std::ifstream out(outputFile);
  run.output.assign(std::istreambuf_iterator<char>(out), {});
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

// A copy of the tool and the engine's files in `dir`, laid out as in the
// build. The engine adds a line for each unit it meets to the message file
// beside it, and the build's own copy must stay as it is shipped.
std::string StageTool(const TempDir& dir) {
  namespace fs = std::filesystem;
  const fs::path build(VELMORIA_BUILD_DIR);
  const fs::path stage = dir.path() / "build";
  fs::create_directories(stage / "tools");
  fs::create_directories(stage / "engine" / "MSG");
  for (const char* file : {"tools/velmoria-burn", "engine/libzelk.so", "engine/libzelk_aspi_emu.so",
                           "engine/MSG/SCSI.MSG"})
    fs::copy_file(build / file, stage / file);
  return (stage / "tools" / "velmoria-burn").string();
}

// The tool run over one emulated unit with these write speeds and unit
// lines, keeping its image and command log in `dir`.
BurnRun BurnOn(const TempDir& dir, const std::string& writeSpeeds, const std::string& more,
               const std::vector<std::string>& arguments) {
  const auto units = dir.path() / "units.txt";
  std::ofstream(units) << "[unit]\nwrite_speeds = " << writeSpeeds
                       << "\nmedium = cdr74\nimage = disc\n"
                       << more;
  const auto settings = dir.path() / "settings";
  std::filesystem::create_directories(settings);
  setenv("ZELK_ASPI_LAYER", "emu", 1);
  setenv("ZELK_EMU_UNITS", units.c_str(), 1);
  setenv("VELMORIA_CONFIG_DIR", settings.c_str(), 1);
  const BurnRun run = RunBurn(dir.path(), arguments, StageTool(dir));
  unsetenv("ZELK_ASPI_LAYER");
  unsetenv("ZELK_EMU_UNITS");
  unsetenv("VELMORIA_CONFIG_DIR");
  return run;
}

// The write speed field (kB/s) of each SET CD SPEED in the unit's command
// log, and before each run of audio blocks a 0.
std::vector<int> SpeedsAndTracks(const std::filesystem::path& log) {
  std::vector<int> seen;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("BB ")) {
      std::istringstream cdb(line);
      std::string byte[6];
      for (std::string& b : byte)
        cdb >> b;
      seen.push_back(static_cast<int>(std::strtoul((byte[4] + byte[5]).c_str(), nullptr, 16)));
    } else if (line.starts_with("AA run")) {
      seen.push_back(0);
    }
  }
  return seen;
}

// A 52x unit offers 52x, and the write runs at it: every speed command from
// the first track on asks for 52x, and each track is preceded by one. The
// unit refuses the last track's cache flush, so the run ends there instead
// of sleeping through the two minutes a real fixation takes.
TEST(BurnTool, TheSpeedAskedForIsTheSpeedOfEveryTrack) {
  TempDir dir;
  WriteSilentWav(dir.path() / "one.wav");
  WriteSilentWav(dir.path() / "two.wav");
  const BurnRun run = BurnOn(
      dir, "1 2 4 8 16 24 32 40 48 52", "fault = op 35 #4 check 3/0C/00\n",
      {"--speed", "52", (dir.path() / "one.wav").string(), (dir.path() / "two.wav").string()});
  ASSERT_EQ(run.exitCode, 1) << run.errors;

  const std::vector<int> seen = SpeedsAndTracks(dir.path() / "disc.log");
  const auto first = std::find(seen.begin(), seen.end(), 0);
  ASSERT_NE(first, seen.end());
  ASSERT_NE(first, seen.begin());
  int tracks = 0;
  bool speedSinceTrack = false;
  for (auto at = first - 1; at != seen.end(); ++at) {
    if (*at == 0) {
      EXPECT_TRUE(speedSinceTrack) << "track " << tracks + 1;
      speedSinceTrack = false;
      ++tracks;
    } else {
      EXPECT_EQ(*at, 52 * 177);
      speedSinceTrack = true;
    }
  }
  EXPECT_EQ(tracks, 2);
}

// A unit of a class that writes 1x as 2x: the user who chose 1x reads the
// factor the unit was told. The unit refuses the first block, so the run
// ends before a fixation.
TEST(BurnTool, TheSpeedLineNamesTheFactorSent) {
  TempDir dir;
  WriteSilentWav(dir.path() / "one.wav");
  const BurnRun run = BurnOn(dir, "1 2 4 8",
                             "profile = Dev_NEC_NR7500A\nwrite_speeds = 1 2 4 8\n"
                             "fault = after 1 write_fail\n",
                             {"--speed", "1", (dir.path() / "one.wav").string()});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_NE(run.output.find("WriteCD: Speed:2x Simulation:0"), std::string::npos) << run.output;
  const std::vector<int> seen = SpeedsAndTracks(dir.path() / "disc.log");
  EXPECT_NE(std::find(seen.begin(), seen.end(), 2 * 177), seen.end());
}

// A unit pulled off the bus during the write answers nothing: the user reads
// that it is gone, never words the unit did not say.
TEST(BurnTool, AUnitThatVanishesIsNamedGone) {
  TempDir dir;
  WriteSilentWav(dir.path() / "one.wav");
  const BurnRun run =
      BurnOn(dir, "1 2 4 8", "fault = op AA #3 vanish\n", {(dir.path() / "one.wav").string()});
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_EQ(run.output.find("UNKNOWN RESPONSE"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("no longer answers (disconnected or switched off)"), std::string::npos)
      << run.output;
}

// An 8x unit without 6x is never offered 6x (which it would write at 4x):
// asking for it is refused with the unit's own list, before anything is
// written.
TEST(BurnTool, ASpeedTheUnitLacksIsRefusedWithItsOwnList) {
  TempDir dir;
  WriteSilentWav(dir.path() / "one.wav");
  const BurnRun run =
      BurnOn(dir, "1 2 4 8", "", {"--speed", "6", (dir.path() / "one.wav").string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.errors.find("the recorder does not offer 6x; it offers 1x 2x 4x 8x"),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(SpeedsAndTracks(dir.path() / "disc.log").empty());
}

// With --no-normalize a 44.1 kHz 16-bit stereo WAV file reaches the disc
// byte for byte; without it the wizard's loudness is applied, which this
// loud pattern does not survive unchanged. The unit refuses the track's
// second cache flush, so the run ends before the two minutes of a real
// fixation; the audio is in the image by then.
TEST(BurnTool, NoNormalizeWritesTheFilesOwnAudio) {
  constexpr uint32_t kDataBytes = 75 * 2352;
  std::string pcm(kDataBytes, '\0');
  for (uint32_t i = 0; i < kDataBytes; ++i)
    pcm[i] = static_cast<char>((i * 37 + i / 2352) & 0xFF);
  for (const bool normalize : {false, true}) {
    SCOPED_TRACE(normalize ? "normalized" : "as it is");
    TempDir dir;
    const auto wav = dir.path() / "pattern.wav";
    {
      std::ofstream out(wav, std::ios::binary);
      out << "RIFF" << Le32(36 + kDataBytes) << "WAVE"
          << "fmt " << Le32(16) << Le16(1) << Le16(2) << Le32(44100) << Le32(44100 * 4) << Le16(4)
          << Le16(16) << "data" << Le32(kDataBytes) << pcm;
    }
    std::vector<std::string> arguments{wav.string()};
    if (!normalize)
      arguments.insert(arguments.begin(), "--no-normalize");
    const BurnRun run = BurnOn(dir, "1 2 4 8", "fault = op 35 #2 check 3/0C/00\n", arguments);
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    std::ifstream image(dir.path() / "disc.bin", std::ios::binary);
    image.seekg(150 * 2352);
    std::string track(kDataBytes, '\0');
    ASSERT_TRUE(image.read(track.data(), kDataBytes));
    EXPECT_EQ(track == pcm, !normalize);
  }
}

// A write that failed half-way leaves a disc with an open session and the
// start of a track. The next run does not add its tracks behind that
// fragment and call the result written: like the wizard, it asks for a blank
// disc, and the disc stays as it was.
TEST(BurnTool, ADiscThatIsNotBlankIsRefusedWithItsReason) {
  TempDir dir;
  WriteSilentWav(dir.path() / "one.wav");
  const std::string one = (dir.path() / "one.wav").string();
  const BurnRun failed =
      BurnOn(dir, "1 2 4 8", "medium = kept\nfault = after 20 write_fail\n", {one});
  ASSERT_EQ(failed.exitCode, 1) << failed.errors;
  const auto state = dir.path() / "disc.state";
  std::ifstream before(state);
  const std::string left(std::istreambuf_iterator<char>(before), {});
  ASSERT_NE(left.find("track 1 "), std::string::npos) << left;
  std::filesystem::remove_all(dir.path() / "build");
  std::filesystem::remove(dir.path() / "stderr.txt");

  const BurnRun again = BurnOn(dir, "1 2 4 8", "medium = kept\n", {one});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_NE(again.errors.find("The disc in the recorder is not blank: it holds 1 track(s) already; "
                              "insert a blank disc"),
            std::string::npos)
      << again.errors;
  std::ifstream after(state);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), left);
}

}  // namespace
}  // namespace emu_test
