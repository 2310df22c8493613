// The disc image as a common cue/bin tool reads it: the .bin and .cue of a
// written disc go through bchunk, and each track's audio must come out as
// it went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "emu_bus.h"

namespace emu_test {
namespace {

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = ReadFile(path);
  return {bytes.begin(), bytes.end()};
}

TEST(DiscImage, BchunkSplitsTheImageIntoTheTracksThatWereWritten) {
  if (std::system("command -v bchunk >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "bchunk is not installed";
  TempDir dir;
  emu::UnitConfig config;
  config.image = (dir.path() / "disc").string();
  {
    Bus bus(config);
    ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
    ASSERT_TRUE(bus.WriteAudio(0, 120, 1).good());
    ASSERT_TRUE(bus.Sync().good());
    ASSERT_TRUE(bus.WriteAudio(bus.NextWritable(), 80, 2).good());
    ASSERT_TRUE(bus.Sync().good());
    ASSERT_TRUE(bus.CloseSession().good());
  }
  EXPECT_EQ(ReadText(dir.path() / "disc.cue"),
            "FILE \"disc.bin\" BINARY\n"
            "  TRACK 01 AUDIO\n"
            "    INDEX 00 00:00:00\n"
            "    INDEX 01 00:02:00\n"
            "  TRACK 02 AUDIO\n"
            "    INDEX 00 00:03:47\n"
            "    INDEX 01 00:05:47\n");
  const std::string command =
      "cd '" + dir.path().string() + "' && bchunk disc.bin disc.cue track >bchunk.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir.path() / "bchunk.txt");

  const auto one = ReadFile(dir.path() / "track01.cdr");
  const auto two = ReadFile(dir.path() / "track02.cdr");
  ASSERT_GE(one.size(), 120u * emu::kSectorBytes);
  ASSERT_GE(two.size(), 80u * emu::kSectorBytes);
  const auto audio1 = AudioBlocks(0, 120, 1);
  const auto audio2 = AudioBlocks(272, 80, 2);
  EXPECT_TRUE(std::equal(audio1.begin(), audio1.end(), one.begin()));
  EXPECT_TRUE(std::equal(audio2.begin(), audio2.end(), two.begin()));
  // What follows a track's audio is silence: its run-out and the next pregap.
  EXPECT_TRUE(std::all_of(one.begin() + static_cast<long>(audio1.size()), one.end(),
                          [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace emu_test
