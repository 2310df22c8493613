// The JVC and TEAC recorders write a disc of three tracks through the whole
// engine: track-at-once, as a simulation, and disc-at-once by sub-code
// areas, each as its unit checks it.
#include "tests/devlib/models/jvc_teac_rows.h"

namespace model_bench {
namespace {

class AreaFamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(AreaFamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(AreaFamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(AreaFamilyDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

TEST_P(AreaFamilyDisc, DiscAtOnce) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

INSTANTIATE_TEST_SUITE_P(Classes, AreaFamilyDisc, ::testing::ValuesIn(kAreaRows), RowName);

}  // namespace
}  // namespace model_bench
