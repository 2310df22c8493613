// What the Sony CDU classes make of their units' faults and limits in a
// write through the whole engine: a test-write image the unit refuses, a
// refused track close or fixation, a unit attention on an image, a
// disc-at-once request, the speed the user chose, and a CDU948S that never
// becomes ready after closing a track. The fake clock runs the waits.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/devlib/models/model_fault_bench.h"
#include "tests/devlib/models/sony_cdu_rows.h"

namespace model_bench {
namespace {

// The data a logged command sent.
std::vector<uint8_t> DataOf(const std::string& line) {
  std::vector<uint8_t> data;
  const size_t at = line.find(" data ");
  if (at == std::string::npos)
    return data;
  std::istringstream hex(line.substr(at + 6));
  unsigned byte = 0;
  while (hex >> std::hex >> byte)
    data.push_back(static_cast<uint8_t>(byte));
  return data;
}

class SonyCduFaults : public ModelFaultBench {
 protected:
  // Whether the unit was sent anything that opens, writes, closes or fixates.
  bool AnyTrackCommand() { return AnySent({"F5", "E1", "F0", "F1"}); }

  // The speed byte of every image sent from the first that carries `code`.
  std::vector<uint8_t> SpeedBytesFrom(uint8_t code) {
    std::vector<uint8_t> codes;
    for (const std::string& line : unit_->log().lines()) {
      if (!line.starts_with("15 10 00 00 98 00 out 152 GOOD data "))
        continue;
      const auto data = DataOf(line);
      if (data.size() == 152 && (!codes.empty() || data[150] == code))
        codes.push_back(data[150]);
    }
    return codes;
  }
};

// A unit that cannot simulate refuses the image that asks for a test write:
// the simulation fails before any track is opened, and the disc stays blank.
TEST_P(SonyCduFaults, RefusedTestWriteFailsBeforeAnyTrack) {
  ModelRow row = GetParam();
  row.unit = [](emu::UnitConfig& u) { u.simulates = false; };
  ASSERT_NO_FATAL_FAILURE(StartRowWith(row, {}));
  EXPECT_FALSE(Write(SettingsFor(Mode::Simulation)));
  bool refusedTestWrite = false;
  for (const std::string& line : unit_->log().lines()) {
    if (line.starts_with("15 ") && line.find("CHECK 5/26/00") != std::string::npos) {
      const auto data = DataOf(line);
      refusedTestWrite = data.size() == 152 && (data[75] & 0x02) != 0;
      break;
    }
  }
  EXPECT_TRUE(refusedTestWrite);
  EXPECT_FALSE(AnyTrackCommand());
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// A track close or a fixation the unit refuses fails the write; the disc is
// not reported closed.
TEST_P(SonyCduFaults, RefusedTrackCloseFailsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op F0 #2 check 3/0C/00"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::TrackAtOnce)));
  EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
}

TEST_P(SonyCduFaults, RefusedFixationFailsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op F1 check 3/0C/00"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::TrackAtOnce)));
  EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
}

// A unit attention on an image: it goes to the unit again and the disc is
// written as planned.
TEST_P(SonyCduFaults, UnitAttentionOnAnImageIsSentAgain) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 15 #4 unit_attention 29"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  const auto& lines = unit_->log().lines();
  const auto attention = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("15 ") && line.find("CHECK 6/29/00") != std::string::npos;
  });
  ASSERT_NE(attention, lines.end());
  ASSERT_NE(attention + 1, lines.end());
  EXPECT_TRUE(attention[1].starts_with("15 10 00 00 98 00 out 152 GOOD")) << attention[1];
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

// These units have no disc-at-once: the write check refuses it, saying so,
// before the unit is sent anything that opens or writes a track.
TEST_P(SonyCduFaults, DiscAtOnceIsRefusedBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnce)));
  EXPECT_GE(sink->Count(zelk::kMsgDaoNotSupported), 1);
  EXPECT_FALSE(AnyTrackCommand());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
}

// Double speed chosen: every image from the first that sets it carries its
// code, through every track, and the unit writes at it.
TEST_P(SonyCduFaults, TheChosenSpeedIsEveryTracksSpeed) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce, 2)));
  const std::vector<uint8_t> codes = SpeedBytesFrom(0x01);
  EXPECT_GE(codes.size(), 2u + 3u * 3u);
  EXPECT_EQ(codes, std::vector<uint8_t>(codes.size(), 0x01));
  EXPECT_EQ(unit_->pages().writeKbps(), 2 * 176);
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Classes, SonyCduFaults, ::testing::ValuesIn(kSonyCduRows), RowName);

// The CDU926 at six-fold speed: 0xFF in every image.
class SonyCdu926Speed : public SonyCduFaults {};

TEST_F(SonyCdu926Speed, SixFoldSpeedIsEveryTracksSpeed) {
  ASSERT_NO_FATAL_FAILURE(StartRowWith(kSonyCduRows[1], {}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce, 6)));
  const std::vector<uint8_t> codes = SpeedBytesFrom(0xFF);
  EXPECT_GE(codes.size(), 2u + 3u * 3u);
  EXPECT_EQ(codes, std::vector<uint8_t>(codes.size(), 0xFF));
  EXPECT_EQ(unit_->pages().writeKbps(), 6 * 176);
  ExpectDiscAsPlanned(Mode::TrackAtOnce, kSonyCduRows[1]);
}

// A CDU948S that stays busy for an hour after closing the first track: the
// write fails after the class's bounded wait instead of waiting for ever.
class SonyCdu948NeverReady : public ModelDiscBench {};

TEST_F(SonyCdu948NeverReady, FailsTheWrite) {
  ModelRow row = kSonyCduRows[2];
  row.unit = [](emu::UnitConfig& u) { u.trackCloseBusySeconds = 3600; };
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(Write(SettingsFor(Mode::TrackAtOnce)));
  EXPECT_LT(clock_.NowMs() - before, uint64_t{60} * 60 * 1000);
  EXPECT_EQ(unit_->medium().tracks.size(), 1u);
  EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
}

}  // namespace
}  // namespace model_bench
