// What the unit's faults do to a write of each raw disc-at-once class
// through the whole engine: writes answered "long write in progress" in the
// lead-in and in the program area, a medium error inside the lead-in, and a
// test-write setting the unit refuses. The fake clock runs the waits.
#include <algorithm>
#include <string>

#include "tests/devlib/models/model_fault_bench.h"
#include "tests/devlib/models/raw_rows.h"

namespace model_bench {
namespace {

class RawFamilyFaults : public ModelFaultBench {
 protected:
  // The third write of audio answered "long write in progress"; disc-at-once
  // counts the lead-in (15 blocks a command) and the first pregap (30
  // commands) before it. The unit has not taken the run: the class sends it
  // again, also where the block writer started it without waiting, and every
  // block reaches the disc once.
  void ExpectLongWriteOfAudioSentAgain(Mode mode) {
    ASSERT_NO_FATAL_FAILURE(StartModel(GetParam()));
    const int32_t leadIn = -150 - unit_->medium().atipLeadInLba();
    const int32_t k = mode == Mode::TrackAtOnce ? 3 : (leadIn + 14) / 15 + 30 + 3;
    std::string error;
    const auto rule = emu::ParseFaultRule("op 2A #" + std::to_string(k) + " long_write", &error);
    ASSERT_TRUE(rule) << error;
    unit_->faults().Add(*rule);
    ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
    ASSERT_TRUE(Write(SettingsFor(mode)));
    if (GetParam().settleMs != 0)
      clock_.SleepMs(GetParam().settleMs);
    ExpectDiscAsPlanned(mode, GetParam());
  }
};

// A lead-in write answered "long write in progress" twice: the class
// sends the same run again and every block reaches the disc once.
TEST_P(RawFamilyFaults, LongWriteInTheLeadInLosesNoBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 2A #5 long_write times 2"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::DiscAtOnce)));
  ExpectDiscAsPlanned(Mode::DiscAtOnce, GetParam());
}

TEST_P(RawFamilyFaults, LongWriteOfTrackBlocksIsSentAgain) {
  ExpectLongWriteOfAudioSentAgain(Mode::TrackAtOnce);
}

TEST_P(RawFamilyFaults, LongWriteOfProgramBlocksIsSentAgainDiscAtOnce) {
  ExpectLongWriteOfAudioSentAgain(Mode::DiscAtOnce);
}

// A medium error inside the lead-in: the cache is flushed, the write fails
// with the unit's error, and no session is left on the disc.
TEST_P(RawFamilyFaults, FailureInsideTheLeadInFailsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 2A #3 check 3/0C/00"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnce)));
  const auto& lines = unit_->log().lines();
  const auto failed = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("2A ") && line.find("CHECK") != std::string::npos;
  });
  ASSERT_NE(failed, lines.end());
  ASSERT_NE(failed + 1, lines.end());
  EXPECT_TRUE(failed[1].starts_with("35 ")) << failed[1];
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// The unit refuses the page that asks for a test write: the simulation
// fails before any block is sent, and the disc stays blank.
TEST_P(RawFamilyFaults, RefusedTestWriteFailsBeforeAnyBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 55 check 5/26/00 times 1000"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::Simulation)));
  EXPECT_FALSE(AnySent({"2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

TEST_P(RawFamilyFaults, RefusedTestWriteFailsDiscAtOnceBeforeAnyBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 55 check 5/26/00 times 1000"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnceSimulation)));
  EXPECT_FALSE(AnySent({"2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

INSTANTIATE_TEST_SUITE_P(Classes, RawFamilyFaults, ::testing::ValuesIn(kRawRows), RowName);

}  // namespace
}  // namespace model_bench
