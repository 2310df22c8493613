// What the unit's faults do to a write of each page-05 SCSI class through the
// whole engine: the speed the user chose, a write answered "long write in
// progress", a unit attention on MODE SELECT, a test-write page the unit
// refuses, a cache that cannot be flushed, a first pregap the unit does not
// take, a unit that never finishes closing the disc. The fake clock runs the
// waits.
#include <string>

#include "tests/devlib/models/model_fault_bench.h"
#include "tests/devlib/models/page5_rows.h"

namespace model_bench {
namespace {

// The classes whose own write body waits for the unit's answer and sends
// the blocks again while its buffer is busy.
bool BodyResendsLongWrites(const ModelRow& row) {
  const std::string name = row.className;
  return name == "Dev_Toshiba_SDR1002" || name == "Dev_HP9200" || name == "Dev_Panasonic7585" ||
         name == "Dev_Panasonic7582";
}

bool ResendsLongWrites(const ModelRow& row) {
  return BodyResendsLongWrites(row) || std::string(row.descriptor).ends_with("2-DRV");
}

// The fastest speed each class offers but the engine's 4x, and the kB/s
// its SET CD SPEED carries for it (the JVC units count 176 a factor).
uint32_t ChosenSpeed(const ModelRow& row) {
  const std::string name = row.className;
  if (name == "Dev_JVC2082" || name == "Dev_Toshiba_SDR1002" || name == "Dev_Panasonic7582")
    return 2;
  if (name == "Dev_Generic_CRD_BP4")
    return 16;
  if (name == "Dev_Plextor_PX_W1210S")
    return 12;
  return 8;
}
uint32_t KbpsOf(const ModelRow& row, uint32_t factor) {
  return factor * (std::string(row.className) == "Dev_JVC2082" ? 176 : 177);
}

class Page5FamilyFaults : public ModelFaultBench {
 protected:
  bool IsPrepareBody(const char* unitMakesPregap) {
    return std::string(GetParam().className) != unitMakesPregap;
  }

  // Every SET CD SPEED from the first with the chosen speed on carries it,
  // on every track and through disc-at-once. (The write check before it
  // hands the unit its own speed back.)
  void ExpectChosenSpeedThroughout(Mode mode) {
    const ModelRow& row = GetParam();
    const uint32_t speed = ChosenSpeed(row);
    ASSERT_NO_FATAL_FAILURE(StartWith({}));
    ASSERT_TRUE(Write(SettingsFor(mode, speed)));
    int set = 0;
    for (const std::string& line : unit_->log().lines()) {
      if (!line.starts_with("BB "))
        continue;
      const uint32_t kbps = std::stoul(line.substr(12, 2) + line.substr(15, 2), nullptr, 16);
      if (set == 0 && kbps != KbpsOf(row, speed))
        continue;
      ++set;
      EXPECT_EQ(kbps, KbpsOf(row, speed)) << line;
    }
    EXPECT_GE(set, 1);
    ExpectDiscAsPlanned(mode, row);
  }

  // The unit refuses every page that asks for a test write: the simulation
  // fails before any block is sent, and the disc stays blank.
  void ExpectRefusedSimulationFails(Mode mode) {
    ASSERT_NO_FATAL_FAILURE(StartWith({"op 55 check 5/26/00 times 1000"}));
    EXPECT_FALSE(Write(SettingsFor(mode)));
    EXPECT_FALSE(AnySent({"2A"}));
    EXPECT_TRUE(unit_->medium().tracks.empty());
  }

  // A cache the unit cannot put on the disc fails the write.
  void ExpectFailedFlushFails(Mode mode) {
    ASSERT_NO_FATAL_FAILURE(StartWith({"op 35 check 3/0C/00 times 1000"}));
    EXPECT_FALSE(Write(SettingsFor(mode)));
  }
};

TEST_P(Page5FamilyFaults, TheChosenSpeedIsEveryTracksSpeed) {
  ExpectChosenSpeedThroughout(Mode::TrackAtOnce);
}

TEST_P(Page5FamilyFaults, TheChosenSpeedIsTheDiscAtOnceSpeed) {
  ExpectChosenSpeedThroughout(Mode::DiscAtOnce);
}

TEST_P(Page5FamilyFaults, RefusedTestWriteFailsBeforeAnyBlock) {
  ExpectRefusedSimulationFails(Mode::Simulation);
}

TEST_P(Page5FamilyFaults, RefusedTestWriteFailsBeforeTheFirstPregap) {
  ExpectRefusedSimulationFails(Mode::DiscAtOnceSimulation);
}

TEST_P(Page5FamilyFaults, FailedCacheFlushAfterATrackFailsTheWrite) {
  ExpectFailedFlushFails(Mode::TrackAtOnce);
}

TEST_P(Page5FamilyFaults, FailedCacheFlushAtTheDiscAtOnceEndFailsTheWrite) {
  ExpectFailedFlushFails(Mode::DiscAtOnce);
}

// The fifth block write is answered "long write in progress" twice: where
// the class or the descriptor sends it again every block reaches the disc
// once; where neither does, the write fails, and nothing counts as written
// that was not.
TEST_P(Page5FamilyFaults, LongWriteInProgressLosesNoBlock) {
  const ModelRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 2A #5 long_write times 2"}));
  ExpectWrittenOnlyIf(ResendsLongWrites(row));
}

TEST_P(Page5FamilyFaults, UnitAttentionOnModeSelectIsSentAgain) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 55 #1 unit_attention 29"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

// The unit refuses a block of the first pregap the host writes: the write
// fails before the program area.
TEST_P(Page5FamilyFaults, RefusedFirstPregapFailsTheWrite) {
  if (!IsPrepareBody("Dev_HP9200"))
    GTEST_SKIP() << "the unit makes the first pregap";
  ASSERT_NO_FATAL_FAILURE(StartWith({"lba -100 check 3/0C/00"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnce)));
  for (const std::string& line : unit_->log().lines())
    EXPECT_FALSE(line.starts_with("2A run first 0 ")) << line;
}

// The unit never becomes ready once it is asked to close the session: the
// write fails within its bounds instead of waiting for ever.
TEST_P(Page5FamilyFaults, UnitNeverReadyAtTheCloseFailsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 5B becoming_ready 36000000"}));
  ExpectWriteFailsWithinAnHour();
}

INSTANTIATE_TEST_SUITE_P(Classes, Page5FamilyFaults, ::testing::ValuesIn(kPage5Rows), RowName);

}  // namespace
}  // namespace model_bench
