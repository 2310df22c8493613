// The vendor E-command recorders write a disc of three tracks through the
// whole engine to units that speak their vendor pages and opcodes:
// track-at-once, as a simulation, and disc-at-once where the class offers it.
#include "tests/devlib/models/ecommand_rows.h"
#include "tests/devlib/models/every_family_rows.h"

namespace model_bench {
namespace {

class ECommandDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(ECommandDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(ECommandDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(ECommandDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  if (!GetParam().discAtOnce)
    GTEST_SKIP() << GetParam().className << " writes track-at-once only";
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

TEST_P(ECommandDisc, DiscAtOnce) {
  if (!GetParam().discAtOnce)
    GTEST_SKIP() << GetParam().className << " writes track-at-once only";
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

// The fastest speed the class offers is the unit's speed after the whole
// write: no configuration on the way put the page back to a slower one.
TEST_P(ECommandDisc, TheChosenSpeedIsKeptThroughTheWrite) {
  const ModelRow& row = GetParam();
  const Mode mode = row.discAtOnce ? Mode::DiscAtOnce : Mode::TrackAtOnce;
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  ASSERT_TRUE(Write(SettingsFor(mode, static_cast<uint32_t>(TopSpeed(row)))));
  EXPECT_EQ(unit_->pages().writeKbps(), TopSpeed(row) * 176);
  ExpectDiscAsPlanned(mode, row);
}

INSTANTIATE_TEST_SUITE_P(Classes, ECommandDisc, ::testing::ValuesIn(kECommandRows), RowName);

}  // namespace

std::span<const ModelRow> ECommandFamilyRows() {
  return kECommandRows;
}

}  // namespace model_bench
