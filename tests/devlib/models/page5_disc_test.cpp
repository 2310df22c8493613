// The page-05 SCSI recorders write a disc of three tracks through the whole
// engine: track-at-once, as a simulation, and disc-at-once, each also as a
// simulation.
#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/page5_rows.h"

namespace model_bench {
namespace {

class Page5FamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(Page5FamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(Page5FamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(Page5FamilyDisc, DiscAtOnce) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

TEST_P(Page5FamilyDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

INSTANTIATE_TEST_SUITE_P(Classes, Page5FamilyDisc, ::testing::ValuesIn(kPage5Rows), RowName);

}  // namespace

std::span<const ModelRow> Page5FamilyRows() {
  return kPage5Rows;
}

}  // namespace model_bench
