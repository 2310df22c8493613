// The ATAPI cue-sheet recorders and the special ATAPI recorder bases write a
// disc of three tracks through the whole engine: track-at-once, as a
// simulation, and disc-at-once where the class offers it.
#include "tests/devlib/models/cue_rows.h"
#include "tests/devlib/models/every_family_rows.h"

namespace model_bench {
namespace {

class CueFamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(CueFamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(CueFamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(CueFamilyDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  if (!GetParam().discAtOnce)
    GTEST_SKIP() << GetParam().className << " writes track-at-once only";
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

TEST_P(CueFamilyDisc, DiscAtOnce) {
  if (!GetParam().discAtOnce)
    GTEST_SKIP() << GetParam().className << " writes track-at-once only";
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

// The speed the user chose is the speed of every command that sets one from
// the write's first on, on every track and through disc-at-once. (The write
// check before it hands the unit its own speed back.)
TEST_P(CueFamilyDisc, TheChosenSpeedIsEveryTracksSpeed) {
  const ModelRow& row = GetParam();
  const Mode mode = row.discAtOnce ? Mode::DiscAtOnce : Mode::TrackAtOnce;
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  unit_->log().Clear();
  ASSERT_TRUE(Write(SettingsFor(mode, 10)));
  // 10x, 177 kB/s a factor, for reading and writing.
  EXPECT_GE(ExpectEverySpeedFrom("BB 00 06 EA", "BB 00 06 EA 06 EA"), 2);
  ExpectDiscAsPlanned(mode, row);
}

INSTANTIATE_TEST_SUITE_P(Classes, CueFamilyDisc, ::testing::ValuesIn(kCueRows), RowName);

}  // namespace

std::span<const ModelRow> CueFamilyRows() {
  return kCueRows;
}

}  // namespace model_bench
