// The write speed the user chose is the speed of every track: a disc written
// through the whole engine to the emulated generic ATAPI recorder, whose
// command log must show that factor in every SET CD SPEED of the write, the
// one before the first track and those the configuration of each further
// track sends again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/devlib/write_cd_bench.h"

namespace write_bench {
namespace {

// The unit writes at these factors and picks the fastest one that does not
// exceed a speed it is asked for.
const std::vector<int> kUnitSpeeds = {1, 2, 4, 8, 16, 24, 32, 40, 48, 52};

struct SpeedCase {
  uint32_t factor;
  uint16_t askedKbps;  // both fields of SET CD SPEED
  int unitFactor;      // what the unit runs at
};

// The first bytes of a logged command block.
std::vector<uint8_t> CdbOf(const std::string& line, size_t bytes) {
  std::istringstream in(line);
  std::vector<uint8_t> cdb;
  std::string word;
  while (cdb.size() < bytes && in >> word)
    cdb.push_back(static_cast<uint8_t>(std::strtoul(word.c_str(), nullptr, 16)));
  return cdb;
}

class ChosenSpeed : public WriteCdBench, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(ChosenSpeed, CarriesEverySpeedCommandOfTheWrite) {
  const SpeedCase& c = GetParam();
  emu::UnitConfig config = GenericRecorder();
  config.writeSpeeds = kUnitSpeeds;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  ASSERT_NO_FATAL_FAILURE(Plan({3 * kSecond, 2 * kSecond, 1000}, true));
  unit_->log().Clear();
  zelk::WriteSettings settings = Settings(false, false, true);
  settings.speed = c.factor;
  ASSERT_TRUE(Write(settings));

  // Reading the disc again at the start of the write hands the unit back its
  // own current speed (its fastest, here). From the speed setting on, every
  // speed command carries the factor chosen: the setting itself, its
  // configuration, and the configuration of each track.
  const uint16_t ownKbps = static_cast<uint16_t>(kUnitSpeeds.back() * 177);
  int speedCommands = 0;
  int tracks = 0;
  bool speedSinceLastTrack = false;
  for (const std::string& line : unit_->log().lines()) {
    SCOPED_TRACE(line);
    if (line.starts_with("BB ")) {
      const std::vector<uint8_t> cdb = CdbOf(line, 12);
      ASSERT_EQ(cdb.size(), 12u);
      const int read = cdb[2] << 8 | cdb[3];
      const int write = cdb[4] << 8 | cdb[5];
      EXPECT_EQ(read, write);
      if (speedCommands == 0 && write == ownKbps && c.askedKbps != ownKbps)
        continue;
      EXPECT_EQ(write, c.askedKbps);
      ++speedCommands;
      speedSinceLastTrack = true;
    } else if (line.starts_with("AA run")) {
      EXPECT_TRUE(speedSinceLastTrack) << "track " << tracks + 1;
      speedSinceLastTrack = false;
      ++tracks;
    }
  }
  EXPECT_EQ(tracks, 3);
  EXPECT_GE(speedCommands, 1 + tracks);
  EXPECT_EQ(unit_->pages().writeKbps(), c.unitFactor * 176);
  ExpectTrack(1, 225);
  ExpectTrack(2, 150);
  ExpectTrack(3, 150);
}

INSTANTIATE_TEST_SUITE_P(Factors, ChosenSpeed,
                         ::testing::Values(SpeedCase{4, 4 * 177, 4}, SpeedCase{6, 6 * 177, 4},
                                           SpeedCase{24, 24 * 177, 24}, SpeedCase{40, 40 * 177, 40},
                                           SpeedCase{48, 48 * 177, 48}, SpeedCase{52, 52 * 177, 52},
                                           SpeedCase{99, 0xFFFF, 52}),
                         [](const ::testing::TestParamInfo<SpeedCase>& info) {
                           return "x" + std::to_string(info.param.factor);
                         });

// The speeds the engine's recorder object offers, the list the wizard shows,
// are the unit's own; each one chosen for a write is the speed the unit then
// writes at, never a lower one it falls back to.
struct UnitSpeeds {
  const char* name;
  std::vector<int> speeds;
};

class OfferedSpeeds : public WriteCdBench, public ::testing::WithParamInterface<UnitSpeeds> {};

TEST_P(OfferedSpeeds, AreTheUnitsOwnAndEachIsTheSpeedWritten) {
  emu::UnitConfig config = GenericRecorder();
  config.writeSpeeds = GetParam().speeds;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  drivers::WriterCapsRecord caps{};
  ASSERT_TRUE(recorder->GetWriterCaps(&caps));
  ASSERT_NE(caps.writeSpeeds, nullptr);
  std::vector<int> offered;
  for (const int32_t* speed = caps.writeSpeeds; *speed != 0; ++speed)
    offered.push_back(*speed);
  EXPECT_EQ(offered, GetParam().speeds);

  for (const int factor : offered) {
    SCOPED_TRACE(factor);
    // A test write leaves the disc blank for the next speed.
    ASSERT_NO_FATAL_FAILURE(Plan({kSecond}, true));
    zelk::WriteSettings settings = Settings(true, false, true);
    settings.speed = static_cast<uint32_t>(factor);
    ASSERT_TRUE(Write(settings));
    EXPECT_EQ(unit_->pages().writeKbps(), factor * 176);
  }
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

INSTANTIATE_TEST_SUITE_P(Units, OfferedSpeeds,
                         ::testing::Values(UnitSpeeds{"Fast", kUnitSpeeds},
                                           UnitSpeeds{"Slow", {1, 2, 4}},
                                           UnitSpeeds{"WithoutSingleSpeed", {4, 10, 20}}),
                         [](const ::testing::TestParamInfo<UnitSpeeds>& info) {
                           return info.param.name;
                         });

// A factor of 0 names no speed: the write is refused before the unit is
// sent it, and nothing reaches the disc.
using NoSpeed = WriteCdBench;

TEST_F(NoSpeed, IsRefusedBeforeAnythingIsSent) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({3 * kSecond}, true));
  unit_->log().Clear();
  zelk::WriteSettings settings = Settings(false, false, true);
  settings.speed = 0;
  EXPECT_FALSE(Write(settings));
  for (const std::string& line : unit_->log().lines()) {
    if (line.starts_with("BB ")) {
      const std::vector<uint8_t> cdb = CdbOf(line, 12);
      EXPECT_NE(cdb[2] << 8 | cdb[3], 0) << line;
      EXPECT_NE(cdb[4] << 8 | cdb[5], 0) << line;
    }
    EXPECT_FALSE(line.starts_with("AA ")) << line;
  }
  EXPECT_EQ(sink->Count(zelk::kMsgGeneralOptionsFailed), 1);
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

}  // namespace
}  // namespace write_bench
