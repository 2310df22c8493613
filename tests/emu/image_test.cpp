// The disc image as a common cue/bin tool reads it: the .bin and .cue of a
// written disc go through bchunk, and each track's audio must come out as
// it went in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "cue_layout.h"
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

// Two tracks of 120 and 80 blocks, track-at-once, and the session closed.
void TrackAtOnce(Bus& bus) {
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 120, 1).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_TRUE(bus.WriteAudio(bus.NextWritable(), 80, 2).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_TRUE(bus.CloseSession().good());
}

TEST(DiscImage, BchunkSplitsTheImageIntoTheTracksThatWereWritten) {
  if (std::system("command -v bchunk >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "bchunk is not installed";
  TempDir dir;
  emu::UnitConfig config;
  config.image = (dir.path() / "disc").string();
  {
    Bus bus(config);
    ASSERT_NO_FATAL_FAILURE(TrackAtOnce(bus));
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

// The track starts and the lead-out start the unit's table of contents gives.
std::vector<int32_t> TocStarts(Bus& bus) {
  const Reply toc = bus.In({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
  EXPECT_TRUE(toc.good()) << toc.sense();
  std::vector<int32_t> starts;
  for (size_t at = 4; at + 8 <= size_t{2} + emu::Get16(toc.data.data()); at += 8)
    starts.push_back(static_cast<int32_t>(emu::Get32(&toc.data[at + 4])));
  return starts;
}

struct ImageCase {
  const char* name;
  // Writes a session and closes it as the host of that write mode does.
  void (*write)(Bus& bus);
};

// The unit writes the 75-block pause before track 2 itself.
void SessionAtOnce(Bus& bus) {
  ASSERT_TRUE(bus.SetWrite(2, 0, 0).good());
  const auto cue = BuildCue({{0x01, 0x00, 0x00, 0x01, -150},
                             {0x01, 0x01, 0x00, 0x00, -150},
                             {0x01, 0x01, 0x01, 0x00, 0},
                             {0x01, 0x02, 0x00, 0x01, 100},
                             {0x01, 0x02, 0x01, 0x00, 175},
                             {0x01, 0xAA, 0x01, 0x01, 255}});
  ASSERT_TRUE(
      bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue).good());
  ASSERT_TRUE(bus.WriteAudio(-150, 150, 1).good());
  ASSERT_TRUE(bus.WriteAudio(0, 100, 1).good());
  ASSERT_TRUE(bus.WriteAudio(175, 80, 2).good());
  ASSERT_TRUE(bus.Sync().good());
}

class ImageLength : public ::testing::TestWithParam<ImageCase> {};

// A cue/bin reader takes the last track up to the end of the .bin: the image
// must hold every block up to the lead-out, the ones the unit made itself
// (run-out, pauses) as silence.
TEST_P(ImageLength, TheImageEndsWhereTheTableOfContentsPutsTheLeadOut) {
  if (std::system("command -v bchunk >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "bchunk is not installed";
  TempDir dir;
  emu::UnitConfig config;
  config.image = (dir.path() / "disc").string();
  std::vector<int32_t> starts;
  {
    Bus bus(config);
    ASSERT_NO_FATAL_FAILURE(GetParam().write(bus));
    starts = TocStarts(bus);
    ASSERT_EQ(starts.size(), 3u);
    EXPECT_TRUE(bus.unit().violations().empty());
  }
  const int32_t firstIndex0 = -150;
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "disc.bin"),
            static_cast<uintmax_t>(starts.back() - firstIndex0) * emu::kSectorBytes);
  const std::string command =
      "cd '" + dir.path().string() + "' && bchunk disc.bin disc.cue track >bchunk.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(dir.path() / "bchunk.txt");
  // bchunk takes the last track from its index 1 to the end of the .bin.
  const auto last = ReadFile(dir.path() / "track02.cdr");
  EXPECT_EQ(last.size(), static_cast<size_t>(starts[2] - starts[1]) * emu::kSectorBytes);
  // Both writes give track 2 eighty blocks of audio.
  const auto audio = AudioBlocks(starts[1], 80, 2);
  ASSERT_GE(last.size(), audio.size());
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), last.begin()));
  EXPECT_TRUE(std::all_of(last.begin() + static_cast<long>(audio.size()), last.end(),
                          [](uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(WriteModes, ImageLength,
                         ::testing::Values(ImageCase{"TrackAtOnce", &TrackAtOnce},
                                           ImageCase{"SessionAtOnce", &SessionAtOnce}),
                         [](const ::testing::TestParamInfo<ImageCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace emu_test
