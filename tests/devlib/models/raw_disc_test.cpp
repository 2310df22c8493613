// The raw disc-at-once recorders write a disc of three tracks through the
// whole engine: track-at-once, as a simulation, and disc-at-once with the
// lead-in, pregaps, post-gap and lead-out they write themselves. The unit
// decodes every P-Q record (CRC, times, the lead-in's table against the
// tracks) and records any mismatch as a violation.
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

INSTANTIATE_TEST_SUITE_P(Classes, RawFamilyDisc, ::testing::ValuesIn(kRawRows), RowName);

}  // namespace
}  // namespace model_bench
