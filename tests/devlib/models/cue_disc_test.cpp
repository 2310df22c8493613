// The ATAPI cue-sheet recorders and the special ATAPI recorder bases write a
// disc of three tracks through the whole engine: track-at-once, as a
// simulation, and disc-at-once where the class offers it.
#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {
namespace {

using namespace devlib;

const ModelRow kRows[] = {
    {"Dev_NEC_NR7500A", 72, &typeid(Dev_NEC_NR7500A), "CW-DRV", true},
    {"Dev_LG8120B", 70, &typeid(Dev_LG8120B), "CW2-DRV", true},
    {"Dev_TDK_CDRW161040X", 68, &typeid(Dev_TDK_CDRW161040X), "CW-DRV", true},
    {"Dev_Samsung_SW408B", 66, &typeid(Dev_Samsung_SW408B), "CW-DRV", true},
    {"Dev_LiteOn_Ltr_12101B", 65, &typeid(Dev_LiteOn_Ltr_12101B), "CW-DRV", true},
    {"Dev_Generic_CRD_BP1400P", 64, &typeid(Dev_Generic_CRD_BP1400P), "CW-DRV", true},
    {"Dev_Waitec_WT3284", 61, &typeid(Dev_Waitec_WT3284), "CW2-DRV", true},
    {"Dev_YAMAHA_CRW2100E", 58, &typeid(Dev_YAMAHA_CRW2100E), "MMC-CW2-DRV", true},
    {"Dev_Teac_CD_512EB", 56, &typeid(Dev_Teac_CD_512EB), "MMC-CW-DRV", true},
    {"Dev_LG8042B", 52, &typeid(Dev_LG8042B), "CW2-DRV", true},
    {"Dev_Phi_Pca460", 47, &typeid(Dev_Phi_Pca460), "CW2-DRV", true},
    {"Dev_HP8100", 36, &typeid(Dev_HP8100), "CW-DRV", true},
    {"Dev_Yamaha401", 26, &typeid(Dev_Yamaha401), "CW2-DRV", true},
    {"Dev_YamahaCRW4001", 27, &typeid(Dev_YamahaCRW4001), "CW2-DRV", true},
    {"Dev_MP7040A", 46, &typeid(Dev_MP7040A), "CW-DRV", true},
    {"Dev_SonyCRX160E", 63, &typeid(Dev_SonyCRX160E), "CW2-DRV", true},
    {"Dev_SonyCRX145E", 69, &typeid(Dev_SonyCRX145E), "CW2-DRV", true},
    {"Dev_SonyCRX140E", 49, &typeid(Dev_SonyCRX140E), "CW2-DRV", true},
    {"Dev_SonyCRX100", 42, &typeid(Dev_SonyCRX100), "CW-DRV", true},
    {"Dev_Delta", 23, &typeid(Dev_Delta), "CW-DRV", false},
    {"Dev_MMP3Ver8RW", 25, &typeid(Dev_MMP3Ver8RW), "CW-DRV", false},
    {"Dev_SonyCDU928", 31, &typeid(Dev_SonyCDU928), "CW-DRV", false},
    {"Dev_RicohMP6200A", 28, &typeid(Dev_RicohMP6200A), "CW2-DRV", true},
};

class CueFamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(CueFamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(CueFamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(CueFamilyDisc, DiscAtOnce) {
  if (!GetParam().discAtOnce)
    GTEST_SKIP() << GetParam().className << " writes track-at-once only";
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

INSTANTIATE_TEST_SUITE_P(Classes, CueFamilyDisc, ::testing::ValuesIn(kRows), RowName);

}  // namespace
}  // namespace model_bench
