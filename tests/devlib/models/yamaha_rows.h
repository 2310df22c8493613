#pragma once

// The rows of the Yamaha, Plextor and Panasonic 7502 SCSI recorders for the
// model disc bench. The Yamaha units write a post-gap of 150 blocks after
// the last track and finish the session by themselves, busy for a while
// after the write (the 4416 waits for that itself and writes no post-gap).

#include "engine/devlib/models/yamaha/plextor_panasonic.h"
#include "engine/devlib/models/yamaha/yamaha.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

inline constexpr uint32_t kYamahaFinishMs = 31000;

inline const ModelRow kYamahaRows[] = {
    {"Dev_Yamaha400", 16, &typeid(devlib::Dev_Yamaha400), "CW-DRV", true, 150, nullptr,
     kYamahaFinishMs},
    {"Dev_YamahaCDR200", 19, &typeid(devlib::Dev_YamahaCDR200), "CW-DRV", true, 150, nullptr,
     kYamahaFinishMs},
    {"Dev_YamahaCRW4260", 29, &typeid(devlib::Dev_YamahaCRW4260), "CW-DRV", true, 150, nullptr,
     kYamahaFinishMs},
    {"Dev_Yamaha4416", 40, &typeid(devlib::Dev_Yamaha4416), "CW-DRV", true},
    {"Dev_RicohMP6200", 18, &typeid(devlib::Dev_RicohMP6200), "CW-DRV", true},
    {"Dev_Plextor8220", 50, &typeid(devlib::Dev_Plextor8220), "CW-DRV", true},
    {"Dev_Plextor412", 38, &typeid(devlib::Dev_Plextor412), "CW-DRV", true},
    {"Dev_Panasonic7502", 33, &typeid(devlib::Dev_Panasonic7502), "CW-DRV", true},
};

}  // namespace model_bench
