// What the unit's faults do to a write of each class through the whole
// engine: a write answered "long write in progress", a unit attention on
// MODE SELECT, a test-write setting the unit refuses, a unit that never
// becomes ready while it closes the disc. The fake clock runs the waits.
#include <string>

#include "engine/devlib/models/cue/cue_models.h"
#include "tests/devlib/models/cue_rows.h"
#include "tests/devlib/models/model_fault_bench.h"

namespace model_bench {
namespace {

// The opcode the class writes blocks with.
const char* WriteOpcode(const ModelRow& row) {
  const std::string name = row.className;
  return name == "Dev_Delta" || name == "Dev_MMP3Ver8RW" || name == "Dev_RicohMP6200A" ? "2A"
                                                                                       : "AA";
}

class CueFamilyFaults : public ModelFaultBench {
 protected:
  void StartWith(std::initializer_list<std::string> faults) {
    ModelRow row = GetParam();
    row.unit = nullptr;
    ASSERT_NO_FATAL_FAILURE(StartRowWith(row, faults));
  }
};

// Whether a write answered "long write in progress" goes again: the ATAPI
// cue-sheet classes and the Delta units send the run again themselves, and
// on the other descriptors the tolerant block writer does.
bool ResendsLongWrites(const ModelRow& row) {
  const std::string name = row.className;
  return devlib::cue::FindCueModel(name) != nullptr || name == "Dev_Delta" ||
         name == "Dev_MMP3Ver8RW" || std::string(row.descriptor).ends_with("2-DRV");
}

// The fifth block write is answered "long write in progress" twice: where
// the run is sent again every block reaches the disc once; where it is not,
// the write fails, and nothing counts as written that was not.
TEST_P(CueFamilyFaults, LongWriteInProgressLosesNoBlock) {
  const ModelRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(
      StartWith({"op " + std::string(WriteOpcode(row)) + " #5 long_write times 2"}));
  ExpectWrittenOnlyIf(ResendsLongWrites(row));
}

// A unit attention on the first MODE SELECT: the page is sent again and the
// disc is written as planned.
TEST_P(CueFamilyFaults, UnitAttentionOnModeSelectIsSentAgain) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 55 #1 unit_attention 29"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

// The unit refuses the page that asks for a test write: the simulation
// fails before any block is sent, and the disc stays blank.
TEST_P(CueFamilyFaults, RefusedTestWriteFailsBeforeAnyBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 55 check 5/26/00 times 1000"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::Simulation)));
  EXPECT_FALSE(AnySent({WriteOpcode(GetParam())}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// The unit never becomes ready once it is asked to close the session: the
// write fails within its bounds instead of waiting for ever.
TEST_P(CueFamilyFaults, UnitNeverReadyAtTheCloseFailsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 5B becoming_ready 36000000"}));
  ExpectWriteFailsWithinAnHour();
}

INSTANTIATE_TEST_SUITE_P(Classes, CueFamilyFaults, ::testing::ValuesIn(kCueRows), RowName);

// The LG units close a disc-at-once session by themselves; one that stays
// busy for an hour fails the write after the family's wait and the bound.
class SelfClosingUnitNeverReady : public ModelDiscBench {};

TEST_F(SelfClosingUnitNeverReady, FailsTheWrite) {
  ModelRow row = kCueRows[1];
  ASSERT_EQ(std::string(row.className), "Dev_LG8120B");
  row.unit = [](emu::UnitConfig& u) { u.selfFixationSeconds = 3600; };
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnce)));
}

}  // namespace
}  // namespace model_bench
