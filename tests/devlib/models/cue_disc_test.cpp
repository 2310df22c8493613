// The ATAPI cue-sheet recorders and the special ATAPI recorder bases write a
// disc of three tracks through the whole engine: track-at-once, as a
// simulation, and disc-at-once where the class offers it.
#include "tests/devlib/models/cue_rows.h"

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

INSTANTIATE_TEST_SUITE_P(Classes, CueFamilyDisc, ::testing::ValuesIn(kCueRows), RowName);

}  // namespace
}  // namespace model_bench
