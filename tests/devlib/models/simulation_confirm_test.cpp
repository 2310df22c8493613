// A simulation is never silently real, in any family: every model class
// reads its unit's test-write setting back before the first block. A unit
// that takes the setting but keeps its bit cleared gets no block and the
// disc stays blank, with the reason told to the user; a unit that answers
// its first mode selects with unit attention still simulates, and writes
// for real when asked to.

#include <span>
#include <string>
#include <vector>

#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/model_fault_bench.h"

namespace model_bench {
namespace {

std::vector<ModelRow> EveryFamily() {
  std::vector<ModelRow> rows;
  for (const std::span<const ModelRow> family :
       {CueFamilyRows(), RawFamilyRows(), Page5FamilyRows(), YamahaFamilyRows(),
        ECommandFamilyRows(), SonyCduFamilyRows(), JvcTeacFamilyRows()})
    rows.insert(rows.end(), family.begin(), family.end());
  return rows;
}

// Every opcode a family writes blocks with (the Sony units and some vendor
// units write with their own).
const std::initializer_list<std::string_view> kBlockWrites = {"2A", "AA", "0A", "E1"};

class SimulationConfirm : public ModelFaultBench {
 protected:
  // The row's unit, but one that keeps the test-write bit cleared whatever
  // it is sent, with three tracks planned.
  void StartDroppingUnit() {
    const ModelRow& row = GetParam();
    emu::UnitConfig config = emu::DefaultUnit();
    ASSERT_TRUE(emu::ApplyProfile(row.className, config)) << row.className;
    if (row.unit)
      row.unit(config);
    config.dropsTestWrite = true;
    ASSERT_NO_FATAL_FAILURE(Start(config));
    ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
    unit_->log().Clear();
  }

  void ExpectNothingWritten(Mode mode) {
    EXPECT_FALSE(Write(SettingsFor(mode)));
    EXPECT_FALSE(AnySent(kBlockWrites)) << "a block went to a unit that would burn it";
    EXPECT_TRUE(unit_->medium().tracks.empty());
    EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
    EXPECT_NE(sink->TextOf(zelk::kMsgCouldNotWrite).find("did not confirm the simulation setting"),
              std::string::npos)
        << sink->TextOf(zelk::kMsgCouldNotWrite);
    // The engine's own failure closes the write (its options, or the write).
    const auto reports = sink->WriteReports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::get<1>(reports.back()), zelk::Phase::Failed);
    EXPECT_TRUE(std::get<2>(reports.back()) == zelk::kMsgGeneralOptionsFailed ||
                std::get<2>(reports.back()) == zelk::kMsgWriteFailed);
  }
};

TEST_P(SimulationConfirm, UnitKeepingTheTestWriteBitClearedGetsNoBlock) {
  ASSERT_NO_FATAL_FAILURE(StartDroppingUnit());
  ExpectNothingWritten(Mode::Simulation);
}

TEST_P(SimulationConfirm, UnitKeepingTheTestWriteBitClearedGetsNoBlockDiscAtOnce) {
  if (!GetParam().discAtOnce)
    GTEST_SKIP() << GetParam().className << " writes track-at-once only";
  ASSERT_NO_FATAL_FAILURE(StartDroppingUnit());
  ExpectNothingWritten(Mode::DiscAtOnceSimulation);
}

// The first two mode selects of either length meet a unit attention: the
// setting is sent again, so the simulation stays one and leaves the disc
// blank, and a real write on such a unit is the disc as planned.
const std::initializer_list<std::string> kFirstSelectsAttention = {
    "op 55 unit_attention 29 times 2", "op 15 unit_attention 29 times 2"};

TEST_P(SimulationConfirm, UnitAttentionOnTheFirstSelectsKeepsTheSimulation) {
  ASSERT_NO_FATAL_FAILURE(StartWith(kFirstSelectsAttention));
  ASSERT_TRUE(Write(SettingsFor(Mode::Simulation)));
  clock_.SleepMs(GetParam().settleMs);
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
}

TEST_P(SimulationConfirm, UnitAttentionOnTheFirstSelectsStillWritesForReal) {
  ASSERT_NO_FATAL_FAILURE(StartWith(kFirstSelectsAttention));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  clock_.SleepMs(GetParam().settleMs);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

// The unit attention seen in the field, on a later mode select and twice in
// a row: whatever becomes of the write, a simulation never burns the disc.
TEST_P(SimulationConfirm, UnitAttentionOnALaterSelectNeverMakesTheSimulationReal) {
  ASSERT_NO_FATAL_FAILURE(
      StartWith({"op 55 #3 unit_attention 29 times 2", "op 15 #3 unit_attention 29 times 2"}));
  Write(SettingsFor(Mode::Simulation));
  clock_.SleepMs(GetParam().settleMs);
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, SimulationConfirm, ::testing::ValuesIn(EveryFamily()),
                         RowName);

}  // namespace
}  // namespace model_bench
