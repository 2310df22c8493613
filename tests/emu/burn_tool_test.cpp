// velmoria-burn run as a user runs it, against the emulated layer: when the
// layer left every unit out, the user reads the layer's own reason beside
// "no recorder found".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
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

// `seconds` of 16-bit stereo silence at 44.1 kHz.
void WriteSilentWav(const std::filesystem::path& path, uint32_t seconds = 1) {
  const uint32_t kDataBytes = 44100 * 4 * seconds;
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

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

const std::string kBuiltTool = std::string(VELMORIA_BIN_DIR) + "/velmoria-burn";

// Starts the tool with these arguments in `folder`, its standard output and
// error in files there; -1 when it could not be started.
pid_t StartBurn(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                const std::string& program = kBuiltTool) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string outputFile = (folder / "stdout.txt").string();
  const std::string errorsFile = (folder / "stderr.txt").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errorsFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
}

// Waits for the tool to end; the exit code stays -1 when a signal ended it.
BurnRun FinishBurn(const std::filesystem::path& folder, pid_t pid) {
  BurnRun run;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    run.exitCode = WEXITSTATUS(status);
  run.output = ReadText(folder / "stdout.txt");
  run.errors = ReadText(folder / "stderr.txt");
  return run;
}

BurnRun RunBurn(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
                const std::string& program = kBuiltTool) {
  return FinishBurn(folder, StartBurn(folder, arguments, program));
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
// build's bin folder. The engine adds a line for each unit it meets to the
// message file beside it, and the build's own copy must stay as it is
// shipped.
std::string StageTool(const TempDir& dir) {
  namespace fs = std::filesystem;
  const fs::path bin(VELMORIA_BIN_DIR);
  const fs::path stage = dir.path() / "bin";
  fs::create_directories(stage / "MSG");
  for (const char* file : {"velmoria-burn", "libzelk.so", "libzelk_aspi_emu.so", "MSG/SCSI.MSG"})
    fs::copy_file(bin / file, stage / file);
  return (stage / "velmoria-burn").string();
}

// Starts a staged copy of the tool on the emulated units that `units`
// describes, with its settings and temporary files in `dir`.
pid_t StartBurnWithUnits(const TempDir& dir, const std::filesystem::path& units,
                         const std::vector<std::string>& arguments) {
  const auto settings = dir.path() / "settings";
  const auto temporary = dir.path() / "tmp";
  std::filesystem::create_directories(settings);
  std::filesystem::create_directories(temporary);
  // One copy serves every run in `dir`.
  const auto program = dir.path() / "bin" / "velmoria-burn";
  if (!std::filesystem::exists(program))
    StageTool(dir);
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string savedTmpdir = tmpdir ? tmpdir : "";
  setenv("ZELK_ASPI_LAYER", "emu", 1);
  setenv("ZELK_EMU_UNITS", units.c_str(), 1);
  setenv("VELMORIA_CONFIG_DIR", settings.c_str(), 1);
  setenv("VELMORIA_STATE_DIR", (dir.path() / "state").c_str(), 1);
  setenv("TMPDIR", temporary.c_str(), 1);
  const pid_t pid = StartBurn(dir.path(), arguments, program.string());
  unsetenv("ZELK_ASPI_LAYER");
  unsetenv("ZELK_EMU_UNITS");
  unsetenv("VELMORIA_CONFIG_DIR");
  unsetenv("VELMORIA_STATE_DIR");
  if (tmpdir)
    setenv("TMPDIR", savedTmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  return pid;
}

// The unit file of one emulated unit with these write speeds and unit lines,
// keeping its image and command log in `dir`.
std::filesystem::path UnitFile(const TempDir& dir, const std::string& writeSpeeds,
                               const std::string& more) {
  const auto units = dir.path() / "units.txt";
  std::ofstream(units) << "[unit]\nwrite_speeds = " << writeSpeeds
                       << "\nmedium = cdr74\nimage = disc\n"
                       << more;
  return units;
}

BurnRun BurnOn(const TempDir& dir, const std::string& writeSpeeds, const std::string& more,
               const std::vector<std::string>& arguments) {
  return FinishBurn(dir.path(),
                    StartBurnWithUnits(dir, UnitFile(dir, writeSpeeds, more), arguments));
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
  std::filesystem::remove_all(dir.path() / "bin");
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

// A bad argument is named, before anything else happens.
TEST(BurnTool, UsageErrorsNameTheArgument) {
  const struct {
    std::vector<std::string> arguments;
    const char* says;
  } cases[] = {
      {{"--speed", "0", "a.wav"}, "velmoria-burn: --speed 0: not a write speed"},
      {{"--speed", "999", "a.wav"}, "velmoria-burn: --speed 999: not a write speed"},
      {{"a.wav", "--speed"}, "velmoria-burn: --speed needs a write speed"},
      {{"--fast", "a.wav"}, "velmoria-burn: --fast: not an option of this program"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    TempDir dir;
    const BurnRun run = RunBurn(dir.path(), c.arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.errors.starts_with(c.says)) << run.errors;
    EXPECT_NE(run.errors.find("\nusage: velmoria-burn "), std::string::npos) << run.errors;
  }
}

// Units the engine offers no recorder for are named, with where they are and
// why: a reader, or a model the identification table does not know, with
// the setting that gives it a driver by hand. A folder given as the units
// file is called what it is.
TEST(BurnTool, NoRecorderFoundNamesTheUnitsFoundAndWhyOrTheFolder) {
  const std::string reader =
      "[unit]\ntarget = 1\nvendor = QEMU\nproduct = QEMU DVD-ROM\nwrites_cds = no\n"
      "image = reader\n";
  const std::string readerLine =
      "  QEMU QEMU DVD-ROM at host adapter 0, target 1: a reader, it cannot write CDs\n";
  const std::string byHand =
      "A unit the engine does not know can be given a driver by hand: the \"Device\" value in "
      "its settings key, as the README explains under \"Real recorders, and a drive the engine "
      "does not know\".\n";
  const struct {
    const char* name;
    std::string units;
    std::string says;
  } cases[] = {
      {"an unknown model and a reader", "vendor = ACME\nproduct = CDRW 8X\n" + reader,
       "  ACME CDRW 8X at host adapter 0, target 0: a model the identification table does not "
       "know (settings key SOFTWARE\\velmoria\\DRIVER1\\ACME    CDRW 8X)\n" +
           readerLine + byHand},
      {"a reader alone", "writes_cds = no\nvendor = QEMU\nproduct = QEMU DVD-ROM\n",
       "  QEMU QEMU DVD-ROM at host adapter 0, target 0: a reader, it cannot write CDs\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteSilentWav(dir.path() / "one.wav");
    const BurnRun run = BurnOn(dir, "1 2 4 8", c.units, {(dir.path() / "one.wav").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.errors,
              "no recorder found: the engine offers none of the unit(s) it found:\n" + c.says);
    EXPECT_EQ(run.output, "");
  }

  TempDir dir;
  WriteSilentWav(dir.path() / "one.wav");
  const std::string one = (dir.path() / "one.wav").string();
  const auto folder = dir.path() / "units";
  std::filesystem::create_directory(folder);
  const BurnRun fromFolder = FinishBurn(dir.path(), StartBurnWithUnits(dir, folder, {one}));
  EXPECT_EQ(fromFolder.exitCode, 1);
  EXPECT_EQ(fromFolder.errors, "no recorder found: Emulated recorders: no units, ZELK_EMU_UNITS " +
                                   folder.string() + ": a folder, not a units file\n");
}

// A file that cannot be read is refused with the reason alone, not after the
// engine's bare "FileIO Error".
TEST(BurnTool, AFileThatCannotBeReadIsRefusedWithItsReasonAlone) {
  TempDir dir;
  const std::string missing = (dir.path() / "missing.wav").string();
  const BurnRun run = BurnOn(dir, "1 2 4 8", "", {missing});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, missing + ": there is no such file\n");
  EXPECT_EQ(run.output, "");
}

// Waits until `done` holds, looking every few milliseconds; a tool that
// ends first, or takes ten seconds, fails the wait and is ended.
bool WaitFor(pid_t pid, const std::function<bool()>& done) {
  for (int i = 0; i < 2000; ++i) {
    if (done())
      return true;
    if (waitpid(pid, nullptr, WNOHANG) == pid)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return false;
}

std::string LastLineStartingWith(const std::string& text, const std::string& start) {
  std::istringstream lines(text);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start))
      found = line;
  }
  return found;
}

// SIGINT and SIGTERM stop the write as the wizard's Stop does: the engine
// aborts it, lets the tray go and ends; one line says what that means for
// the disc, and the exit code is the shell's for the signal. Every write
// command is slowed down, so the write is still under way when the signal
// comes.
TEST(BurnTool, AStopSignalAbortsTheWriteAndSaysWhatItMeansForTheDisc) {
  const struct {
    int signal;
    bool simulate;
    const char* line;
  } cases[] = {
      {SIGINT, false,
       "Stopped by SIGINT: the write was aborted; the disc may hold a partial, unfinished session "
       "and may be unusable.\n"},
      {SIGTERM, true,
       "Stopped by SIGTERM: the simulated write was aborted; nothing was written to the disc.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    WriteSilentWav(dir.path() / "long.wav", 20);
    std::vector<std::string> arguments{"--no-normalize", (dir.path() / "long.wav").string()};
    if (c.simulate)
      arguments.insert(arguments.begin(), "--simulate");
    const pid_t pid = StartBurnWithUnits(
        dir, UnitFile(dir, "1 2 4 8", "medium = kept\nfault = op AA slow 40 times 1000\n"),
        arguments);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor(pid, [&] {
      return ReadText(dir.path() / "stdout.txt").find("Writing track: 01") != std::string::npos;
    })) << ReadText(dir.path() / "stdout.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    kill(pid, c.signal);
    const BurnRun run = FinishBurn(dir.path(), pid);

    EXPECT_EQ(run.exitCode, 128 + c.signal) << run.output << run.errors;
    EXPECT_TRUE(run.output.ends_with(c.line)) << run.output;
    EXPECT_NE(run.output.find("User aborted process."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Recorder: MITSUMI CR-2801TE (CW-DRVATAPIRECORDER)\n"),
              std::string::npos)
        << run.output;
    const std::string image = (dir.path() / "disc").string();
    EXPECT_EQ(run.output.find("The disc image: " + image + ".bin and " + image + ".cue\n") !=
                  std::string::npos,
              !c.simulate)
        << run.output;
    // The write was cut short, and the tray let go after it.
    const std::string log = ReadText(dir.path() / "disc.log");
    const std::string audio = LastLineStartingWith(log, "AA run");
    EXPECT_NE(audio, "");
    EXPECT_EQ(audio.find("blocks 1500 "), std::string::npos) << audio;
    EXPECT_NE(log.find("1E 00 00 00 00 00 none 0 GOOD", log.rfind("AA ")), std::string::npos)
        << log;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp"));
  }
}

// A write killed outright leaves a blank disc and its blocks in the image;
// the next burn's image holds its own track and nothing of the killed one,
// as bchunk and every cue/bin reader take the last track to the file's end.
// The unit refuses the track's second cache flush, so the run ends before the
// two minutes of a real fixation; the image is complete by then.
TEST(BurnTool, AfterAKilledWriteTheNextDiscsImageHoldsOnlyItsOwnTrack) {
  TempDir dir;
  WriteSilentWav(dir.path() / "long.wav", 20);
  WriteSilentWav(dir.path() / "two.wav", 2);
  const pid_t pid = StartBurnWithUnits(
      dir, UnitFile(dir, "1 2 4 8", "medium = kept\nfault = op AA slow 40 times 1000\n"),
      {"--no-normalize", (dir.path() / "long.wav").string()});
  ASSERT_GT(pid, 0);
  const auto bin = dir.path() / "disc.bin";
  ASSERT_TRUE(WaitFor(pid, [&] {
    std::error_code ignored;
    return std::filesystem::file_size(bin, ignored) >= 450 * 2352 && !ignored;
  }));
  kill(pid, SIGKILL);
  FinishBurn(dir.path(), pid);

  const BurnRun again = BurnOn(dir, "1 2 4 8", "medium = kept\nfault = op 35 #2 check 3/0C/00\n",
                               {"--no-normalize", (dir.path() / "two.wav").string()});
  EXPECT_NE(again.output.find("Writing track: 01"), std::string::npos) << again.output;
  // The pregap, the track and the unit's two run-out blocks.
  EXPECT_EQ(std::filesystem::file_size(bin), (150 + 150 + 2) * 2352u);
  EXPECT_EQ(ReadText(dir.path() / "disc.cue"),
            "FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
            "    INDEX 01 00:02:00\n");
}

}  // namespace
}  // namespace emu_test
