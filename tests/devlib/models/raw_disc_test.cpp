// The raw disc-at-once recorders write a disc of three tracks through the
// whole engine: track-at-once, as a simulation, and disc-at-once with the
// lead-in, pregaps, post-gap and lead-out they write themselves. The unit
// decodes every P-Q record (CRC, times, the lead-in's table against the
// tracks) and records any mismatch as a violation.
#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/raw_rows.h"

namespace model_bench {
namespace {

class RawFamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(RawFamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(RawFamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(RawFamilyDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

TEST_P(RawFamilyDisc, DiscAtOnce) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

// The speed the user chose is the speed of every command that sets one from
// the write's first on, through the lead-in and every track. (The write
// check before it hands the unit its own speed back.)
TEST_P(RawFamilyDisc, TheChosenSpeedIsEveryTracksSpeed) {
  const ModelRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  unit_->log().Clear();
  ASSERT_TRUE(Write(SettingsFor(Mode::DiscAtOnce, 10)));
  // 10x, 177 kB/s a factor, for reading and writing.
  EXPECT_GE(ExpectEverySpeedFrom("BB 00 06 EA", "BB 00 06 EA 06 EA"), 1);
  ExpectDiscAsPlanned(Mode::DiscAtOnce, row);
}

INSTANTIATE_TEST_SUITE_P(Classes, RawFamilyDisc, ::testing::ValuesIn(kRawRows), RowName);

}  // namespace

std::span<const ModelRow> RawFamilyRows() {
  return kRawRows;
}

}  // namespace model_bench
