#pragma once

// The rows of the raw disc-at-once recorders for the model disc bench: each
// writes a 150-block post-gap after the last track, before the lead-out.

#include "engine/devlib/models/raw/raw_classes.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

inline const ModelRow kRawRows[] = {
    {"Dev_Phi_PRW1208", 73, &typeid(devlib::Dev_Phi_PRW1208), "CW-DRV", true, 150},
    {"Dev_Cyber_CW018", 67, &typeid(devlib::Dev_Cyber_CW018), "CW-DRV", true, 150},
    {"Dev_Waitec_Shuttle", 62, &typeid(devlib::Dev_Waitec_Shuttle), "CW-DRV", true, 150},
    {"Dev_IDE_4x4x32", 54, &typeid(devlib::Dev_IDE_4x4x32), "CW-DRV", true, 150},
    {"Dev_Phi_PRW404", 53, &typeid(devlib::Dev_Phi_PRW404), "CW-DRV", true, 150},
    {"Dev_Philips3600", 37, &typeid(devlib::Dev_Philips3600), "CW-DRV", true, 150},
    {"Dev_HP3200", 35, &typeid(devlib::Dev_HP3200), "CW-DRV", true, 150},
    {"Dev_Mitsumi4804USB", 51, &typeid(devlib::Dev_Mitsumi4804USB), "CW-DRV", true, 150},
    {"Dev_Mitsumi4801", 41, &typeid(devlib::Dev_Mitsumi4801), "CW-DRV", true, 150},
    {"Dev_Mitsumi4802", 55, &typeid(devlib::Dev_Mitsumi4802), "CW-DRV", true, 150},
};

}  // namespace model_bench
