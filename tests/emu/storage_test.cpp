// The unit owns its image as a drive owns its disc: a place where the image
// cannot be kept is refused when the unit opens, a block that cannot be
// stored fails its WRITE with a medium error, a state file that does not
// hold a disc is refused with its reason, and one program at a time writes
// to an image.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "cue_layout.h"
#include "emu_bus.h"
#include "platform/emu/image_files.h"
#include "platform/emu/medium_state.h"
#include "platform/emu/unit_config.h"

namespace emu_test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// INFORMATION of the last failed command, as REQUEST SENSE reports it.
uint32_t FailedAddress(Bus& bus) {
  return emu::Get32(&bus.In({0x03, 0, 0, 0, 18, 0}, 18).data[3]);
}

emu::UnitConfig ImageIn(const TempDir& dir, emu::MediumKind kind = emu::MediumKind::BlankCdr74) {
  emu::UnitConfig config;
  config.image = (dir.path() / "disc").string();
  config.medium.kind = kind;
  return config;
}

TEST(ImageStorage, APlaceWhereTheImageCannotBeKeptIsRefusedWhenTheUnitOpens) {
  TempDir dir;
  const fs::path elsewhere = dir.path() / "elsewhere";
  std::ofstream(elsewhere) << "not an image";
  std::ofstream(dir.path() / "plain") << "a file, not a folder";
  const struct {
    const char* what;
    std::string image;
    const char* link;  // an image file made a link to elsewhere
    const char* says;
  } cases[] = {
      {"missing folder", (dir.path() / "gone/disc").string(), nullptr, "does not exist"},
      {"folder is a file", (dir.path() / "plain/disc").string(), nullptr, "is not a folder"},
      {"bin is a link", (dir.path() / "a").string(), ".bin", "a.bin is a link"},
      {"state is a link", (dir.path() / "b").string(), ".state", "b.state is a link"},
      {"cue is a link", (dir.path() / "c").string(), ".cue", "c.cue is a link"},
      {"log is a link", (dir.path() / "d").string(), ".log", "d.log is a link"},
      {"lock is a link", (dir.path() / "e").string(), ".lock", "e.lock is a link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.link)
      fs::create_symlink(elsewhere, c.image + c.link);
    emu::UnitConfig config;
    config.image = c.image;
    emu::Host host;
    std::string error;
    EXPECT_EQ(host.OpenUnit(config, &error), nullptr);
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_TRUE(host.units().empty());
  }
  EXPECT_EQ(ReadText(elsewhere), "not an image");
  if (geteuid() != 0) {
    const fs::path locked = dir.path() / "readonly";
    fs::create_directory(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    emu::UnitConfig config;
    config.image = (locked / "disc").string();
    std::string error;
    emu::Host host;
    EXPECT_EQ(host.OpenUnit(config, &error), nullptr);
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    fs::permissions(locked, fs::perms::owner_all);
  }
}

TEST(ImageStorage, AFullImageStoreFailsTheWriteAtTheFirstBlockItCouldNotKeep) {
  TempDir dir;
  std::string error;
  // Room for the 150 blocks before the first track and 99 of its blocks.
  const auto units = emu::ParseUnits("[unit]\nimage = disc\nimage_limit_kb = " +
                                         std::to_string((150 + 99) * emu::kSectorBytes / 1024 + 1),
                                     dir.path().string(), &error);
  ASSERT_TRUE(units) << error;
  Bus bus(units->front());
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  const Reply write = bus.WriteAudio(0, 120, 1);
  EXPECT_EQ(write.sense(), "3/0C/00");
  EXPECT_EQ(FailedAddress(bus), 99u);
  EXPECT_LE(fs::file_size(dir.path() / "disc.bin"), (150 + 99) * emu::kSectorBytes + 1024);
  // What the disc took, and no more, is on it.
  EXPECT_EQ(bus.NextWritable(), 99);
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(98), 98, 1));
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(ImageStorage, AStateThatCannotBeSavedFailsTheCloseAndLeavesNothingHalfWritten) {
  TempDir dir;
  fs::create_directory(dir.path() / "images");
  emu::UnitConfig config;
  config.image = (dir.path() / "images/disc").string();
  Bus bus(config);
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 100, 1).good());
  ASSERT_TRUE(bus.Sync().good());
  EXPECT_EQ(
      FolderEntries(dir.path() / "images"),
      (std::vector<std::string>{"disc.bin", "disc.cue", "disc.lock", "disc.log", "disc.state"}));
  // The folder is taken away under the unit: the fixated disc has nowhere
  // to go, and the drive says so.
  fs::rename(dir.path() / "images", dir.path() / "moved");
  std::ofstream(dir.path() / "images") << "a file where the folder was";
  EXPECT_EQ(bus.CloseSession().sense(), "3/0C/00");
  EXPECT_EQ(
      FolderEntries(dir.path() / "moved"),
      (std::vector<std::string>{"disc.bin", "disc.cue", "disc.lock", "disc.log", "disc.state"}));
}

TEST(ImageStorage, AHostileStateFileIsRefusedWithItsReasonAndTheImageKept) {
  const std::string head = "zelk-emu-medium 1\natip 97 26 66\ncapacity 333000\nfinalized 0\n";
  std::string hundred;
  for (int i = 1; i <= 100; ++i)
    hundred += "track " + std::to_string(i % 99 + 1) + " 1 0 150 1 0 0 1 0\n";
  const struct {
    const char* what;
    std::string text;
    const char* says;
  } cases[] = {
      {"no magic", "zelk-emu-medium 2\n", "not a medium state file"},
      {"empty", "", "not a medium state file"},
      {"huge capacity", head + "capacity 99999999999\n", "line 5: the capacity"},
      {"start at the end of int32", head + "session 1 0 0 0 0\ntrack 1 1 0 2147483647 1 0 0 1 0\n",
       "line 6: a track's numbers"},
      {"negative length", head + "session 1 0 0 0 0\ntrack 1 1 0 150 -5 0 0 1 0\n",
       "line 6: a track's numbers"},
      {"index 0 after index 1", head + "session 1 0 0 0 0\ntrack 1 1 300 150 5 0 0 1 0\n",
       "index 0 lies after"},
      {"mode 7", head + "session 1 0 0 0 0\ntrack 1 1 0 150 5 0 7 1 0\n", "a track's numbers"},
      {"control 16", head + "session 1 0 0 0 0\ntrack 1 1 0 150 5 16 0 1 0\n", "a track's numbers"},
      {"a hundred tracks", head + "session 1 0 0 0 0\n" + hundred, "more than 99 tracks"},
      {"overflowing range", head + "written -2147483648 2147483647\n", "written range"},
      {"empty range", head + "written 5 5\n", "written range"},
      {"ranges out of order", head + "written 100 200\nwritten 0 50\n", "out of order"},
      {"missing field", head + "session 1 0 0 0\n", "a session's numbers"},
      {"trailing junk", head + "finalized 1 x\n", "finalized"},
      {"unknown line", head + "format c:\n", "line 5: unknown line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::ofstream(dir.path() / "disc.state") << c.text;
    std::ofstream(dir.path() / "disc.bin") << "the saved disc";
    for (const auto kind : {emu::MediumKind::Kept, emu::MediumKind::Saved}) {
      emu::Host host;
      std::string error;
      EXPECT_EQ(host.OpenUnit(ImageIn(dir, kind), &error), nullptr);
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
      EXPECT_NE(error.find("disc.state"), std::string::npos) << error;
    }
    EXPECT_EQ(ReadText(dir.path() / "disc.bin"), "the saved disc");
    EXPECT_EQ(ReadText(dir.path() / "disc.state"), c.text);
  }
}

TEST(ImageStorage, TheStateOfAWrittenDiscReadsBackAsItWasSaved) {
  TempDir dir;
  {
    Bus bus(ImageIn(dir));
    ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
    ASSERT_TRUE(bus.WriteAudio(0, 100, 1).good());
    ASSERT_TRUE(bus.Sync().good());
  }
  const std::string text = ReadText(dir.path() / "disc.state");
  std::string error;
  const auto medium = emu::ParseMediumState(text, &error);
  ASSERT_TRUE(medium) << error;
  EXPECT_EQ(emu::MediumStateText(*medium), text);
  ASSERT_EQ(medium->tracks.size(), 1u);
  EXPECT_EQ(medium->tracks[0].length, 102);
}

TEST(ImageStorage, AUnitThatNeverWritesLeavesTheImageAsItFoundIt) {
  TempDir dir;
  {
    Bus bus(ImageIn(dir));
    ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
    ASSERT_TRUE(bus.WriteAudio(0, 30, 4).good());
    ASSERT_TRUE(bus.Sync().good());
    ASSERT_TRUE(bus.CloseSession().good());
  }
  const std::string state = ReadText(dir.path() / "disc.state");
  const auto bin = fs::file_size(dir.path() / "disc.bin");
  {
    // A blank disc for this run; reading about it and a test write change
    // nothing in the image.
    Bus bus(ImageIn(dir));
    EXPECT_EQ(bus.NextWritable(), 0);
    ASSERT_TRUE(bus.SetWrite(1, 0, 0, 0, true).good());
    ASSERT_TRUE(bus.WriteAudio(0, 30, 5).good());
    ASSERT_TRUE(bus.Sync().good());
  }
  EXPECT_EQ(ReadText(dir.path() / "disc.state"), state);
  EXPECT_EQ(fs::file_size(dir.path() / "disc.bin"), bin);
}

// A write killed before it closed anything leaves a blank disc behind, and
// its blocks in the image. The next disc's first write starts the image
// afresh, so no reader finds the killed write's audio after the new track.
TEST(ImageStorage, ABlankDiscsFirstWriteStartsTheImageAfresh) {
  TempDir dir;
  const std::vector<uint8_t> stale = AudioBlocks(-150, 3000, 9);
  std::ofstream(dir.path() / "disc.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(stale.data()),
             static_cast<std::streamsize>(stale.size()));
  std::string error;
  ASSERT_TRUE(emu::SaveMediumState(emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt),
                                   (dir.path() / "disc.state").string(), &error))
      << error;

  Bus bus(ImageIn(dir, emu::MediumKind::Kept));
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 100, 1).good());
  ASSERT_TRUE(bus.Sync().good());
  // The pregap, the track and the run-out the unit ended it with.
  EXPECT_EQ(fs::file_size(dir.path() / "disc.bin"),
            (150 + 100 + emu::kRunOutBlocks) * emu::kSectorBytes);
  EXPECT_EQ(bus.unit().ReadBlock(-1), std::vector<uint8_t>(emu::kSectorBytes, 0));
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(99), 99, 1));
  EXPECT_TRUE(bus.unit().violations().empty());
}

// A session-at-once write stopped half-way (the host lets the disc go before
// the lead-out) leaves a blank disc with blocks on it; the next write, by
// this program or another, takes that disc as the blank it says it is.
TEST(ImageStorage, AStoppedSessionAtOnceWriteLeavesABlankDiscForTheNextOne) {
  const auto cue = BuildCue({{0x01, 0x00, 0x00, 0x01, -150},
                             {0x01, 0x01, 0x00, 0x00, -150},
                             {0x01, 0x01, 0x01, 0x00, 0},
                             {0x01, 0xAA, 0x01, 0x01, 100}});
  const std::vector<uint8_t> sendCue = {0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()),
                                        0};
  const std::vector<uint8_t> allow = {0x1E, 0, 0, 0, 0, 0};
  for (const bool sameProgram : {true, false}) {
    SCOPED_TRACE(sameProgram ? "same program" : "next program");
    TempDir dir;
    std::optional<Bus> bus(std::in_place, ImageIn(dir, emu::MediumKind::Kept));
    ASSERT_TRUE(bus->SetWrite(2, 0, 0).good());
    ASSERT_TRUE(bus->Out(sendCue, cue).good());
    ASSERT_TRUE(bus->WriteAudio(-150, 150, 7).good());
    ASSERT_TRUE(bus->WriteAudio(0, 60, 7).good());
    ASSERT_TRUE(bus->None(allow).good());
    if (!sameProgram)
      bus.emplace(ImageIn(dir, emu::MediumKind::Kept));

    ASSERT_TRUE(bus->SetWrite(2, 0, 0).good());
    ASSERT_TRUE(bus->Out(sendCue, cue).good());
    ASSERT_TRUE(bus->WriteAudio(-150, 150, 1).good());
    ASSERT_TRUE(bus->WriteAudio(0, 100, 1).good());
    ASSERT_TRUE(bus->Sync().good());
    EXPECT_TRUE(bus->unit().violations().empty());
    ASSERT_EQ(bus->unit().medium().tracks.size(), 1u);
    EXPECT_TRUE(BlockMatches(bus->unit().ReadBlock(30), 30, 1));
    EXPECT_EQ(fs::file_size(dir.path() / "disc.bin"), (150 + 100) * emu::kSectorBytes);
  }
}

// Two programs, each with its own layer, describe the same image.
TEST(ImageLock, WhileOneProgramWritesTheOtherIsToldTheRecorderIsInUse) {
  TempDir dir;
  Bus first(ImageIn(dir));
  Bus second(ImageIn(dir));
  ASSERT_TRUE(first.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(second.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(first.WriteAudio(0, 50, 1).good());

  const Reply refused = second.WriteAudio(0, 50, 2);
  EXPECT_EQ(refused.aspi, SS_ASPI_IS_BUSY);
  EXPECT_EQ(refused.status, SS_ASPI_IS_BUSY);
  const std::string why = second.host().BusyReason(0, 0);
  EXPECT_NE(why.find("in use by another program"), std::string::npos) << why;
  EXPECT_EQ(second.None({0x5B, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}).aspi, SS_ASPI_IS_BUSY);
  // Reading goes on; only writing waits for the recorder.
  EXPECT_TRUE(second.None({0x00, 0, 0, 0, 0, 0}).good());
  EXPECT_TRUE(second.host().BusyReason(0, 0).empty());

  ASSERT_TRUE(first.WriteAudio(50, 50, 1).good());
  ASSERT_TRUE(first.Sync().good());
  ASSERT_TRUE(first.CloseSession().good());

  // The disc in the drive is now the first program's: the second is told
  // the medium changed, and its stale write is refused, not stored.
  EXPECT_EQ(second.WriteAudio(0, 50, 2).sense(), "6/28/00");
  EXPECT_FALSE(second.WriteAudio(0, 50, 2).good());
  EXPECT_TRUE(first.unit().violations().empty());
  for (int32_t lba : {0, 99})
    EXPECT_TRUE(BlockMatches(first.unit().ReadBlock(lba), lba, 1));
  std::string error;
  const auto disc = emu::ParseMediumState(ReadText(dir.path() / "disc.state"), &error);
  ASSERT_TRUE(disc) << error;
  EXPECT_TRUE(disc->finalized);
  ASSERT_EQ(disc->tracks.size(), 1u);
  EXPECT_EQ(disc->tracks[0].length, 102);
}

TEST(ImageLock, TheRecorderIsFreeAgainOnceTheWriterLetsItGo) {
  const struct {
    const char* what;
    std::vector<uint8_t> cdb;
  } releases[] = {
      {"allow medium removal", {0x1E, 0, 0, 0, 0, 0}},
      {"eject", {0x1B, 0, 0, 0, 0x02, 0}},
  };
  for (const auto& r : releases) {
    SCOPED_TRACE(r.what);
    TempDir dir;
    Bus second(ImageIn(dir, emu::MediumKind::Kept));
    {
      Bus first(ImageIn(dir, emu::MediumKind::Kept));
      ASSERT_TRUE(first.SetWrite(1, 0, 0).good());
      ASSERT_TRUE(first.WriteAudio(0, 20, 1).good());
      EXPECT_EQ(second.WriteAudio(0, 20, 2).aspi, SS_ASPI_IS_BUSY);
      EXPECT_TRUE(first.None(r.cdb).good());
      ASSERT_TRUE(second.SetWrite(1, 0, 0).good());
      // The first program's blocks are on the disc now in the drive.
      EXPECT_EQ(second.WriteAudio(0, 20, 2).sense(), "6/28/00");
      EXPECT_EQ(first.WriteAudio(20, 20, 1).aspi, SS_ASPI_IS_BUSY);
    }
  }
  // A program that ends lets go of the recorder as well.
  TempDir dir;
  Bus second(ImageIn(dir));
  {
    Bus first(ImageIn(dir));
    ASSERT_TRUE(first.SetWrite(1, 0, 0).good());
    ASSERT_TRUE(first.WriteAudio(0, 20, 1).good());
  }
  ASSERT_TRUE(second.SetWrite(1, 0, 0).good());
  EXPECT_NE(second.WriteAudio(0, 20, 2).aspi, SS_ASPI_IS_BUSY);
}

}  // namespace
}  // namespace emu_test
