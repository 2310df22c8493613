// The Yamaha, Plextor and Panasonic 7502 SCSI recorders write a disc of
// three tracks through the whole engine: track-at-once, as a simulation,
// and disc-at-once by cue sheet (the Ricoh MP6200 by its vendor track list),
// each track's audio at the address the unit's TOC announces.
#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/yamaha_rows.h"

namespace model_bench {
namespace {

class YamahaFamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(YamahaFamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(YamahaFamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(YamahaFamilyDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

TEST_P(YamahaFamilyDisc, DiscAtOnce) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

INSTANTIATE_TEST_SUITE_P(Classes, YamahaFamilyDisc, ::testing::ValuesIn(kYamahaRows), RowName);

}  // namespace

std::span<const ModelRow> YamahaFamilyRows() {
  return kYamahaRows;
}

}  // namespace model_bench
