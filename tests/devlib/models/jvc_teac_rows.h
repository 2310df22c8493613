#pragma once

// The rows of the JVC and TEAC recorders for the model disc bench: each
// writes disc-at-once too, the JVC classes and the TEAC CD-R50S with a
// post-gap of two seconds behind the last track, the CD-R56S by cue sheet.

#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

inline const ModelRow kJvcTeacRows[] = {
    {"Dev_JVC2010", 11, &typeid(devlib::Dev_JVC2010), "CW-DRV", true, 150},
    {"Dev_JVC2020", 17, &typeid(devlib::Dev_JVC2020), "CW-DRV", true, 150},
    {"Dev_JVC2042", 34, &typeid(devlib::Dev_JVC2042), "CW-DRV", true, 150},
    {"Dev_TEAC", 12, &typeid(devlib::Dev_TEAC), "CW-DRV", true, 150},
    {"Dev_TEAC55S", 30, &typeid(devlib::Dev_TEAC55S), "CW-DRV", true, 0},
    {"Dev_TEAC56S", 39, &typeid(devlib::Dev_TEAC56S), "CW-DRV", true, 0},
};

}  // namespace model_bench
