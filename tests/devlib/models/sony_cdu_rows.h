#pragma once

// The rows of the Sony CDU recorders for the model disc bench: track-at-once
// only, through the CW-DRV descriptor.

#include "engine/devlib/models/sony_cdu/sony_cdu.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

inline const ModelRow kSonyCduRows[] = {
    {"Dev_SonyCDU920", 5, &typeid(devlib::Dev_SonyCDU920), "CW-DRV", false},
    {"Dev_SonyCDU926", 15, &typeid(devlib::Dev_SonyCDU926), "CW-DRV", false},
    {"Dev_Sony948S", 32, &typeid(devlib::Dev_Sony948S), "CW-DRV", false},
};

}  // namespace model_bench
