// The Sony CDU recorders write a disc of three tracks through the whole
// engine: track-at-once and as a simulation. They have no disc-at-once: the
// engine is told so, and a disc-at-once write is refused before the unit is
// sent anything that writes.
#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/sony_cdu_rows.h"

namespace model_bench {
namespace {

class SonyCduDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(SonyCduDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(SonyCduDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

INSTANTIATE_TEST_SUITE_P(Classes, SonyCduDisc, ::testing::ValuesIn(kSonyCduRows), RowName);

}  // namespace

std::span<const ModelRow> SonyCduFamilyRows() {
  return kSonyCduRows;
}

}  // namespace model_bench
