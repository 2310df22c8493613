/*
 * Holds the one table of recorder classes that the disc, fault and model tests share. The disc and
 * fault tests run once for each row, taking from it the class to start and whether disc-at-once
 * applies, while the model test finds a row by driver number and compares the created object's
 * dynamic type with it. A class added to either family therefore needs a row here, or the model
 * test fails.
 */
#pragma once

// The rows of the ATAPI cue-sheet recorders and the special ATAPI recorder
// bases for the model disc bench.

#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

// Columns are class name, driver number, expected dynamic type, descriptor and disc-at-once
// support. Order matters at index 1, which a fault test takes as Dev_LG8120B. The descriptor's
// ending matters too: for a class outside the cue models, one ending in 2-DRV makes the fault test
// expect long writes to be sent again, as with Dev_RicohMP6200A.
inline const ModelRow kCueRows[] = {
    {"Dev_NEC_NR7500A", 72, &typeid(devlib::Dev_NEC_NR7500A), "CW-DRV", true},
    {"Dev_LG8120B", 70, &typeid(devlib::Dev_LG8120B), "CW2-DRV", true},
    {"Dev_TDK_CDRW161040X", 68, &typeid(devlib::Dev_TDK_CDRW161040X), "CW-DRV", true},
    {"Dev_Samsung_SW408B", 66, &typeid(devlib::Dev_Samsung_SW408B), "CW-DRV", true},
    {"Dev_LiteOn_Ltr_12101B", 65, &typeid(devlib::Dev_LiteOn_Ltr_12101B), "CW-DRV", true},
    {"Dev_Generic_CRD_BP1400P", 64, &typeid(devlib::Dev_Generic_CRD_BP1400P), "CW-DRV", true},
    {"Dev_Waitec_WT3284", 61, &typeid(devlib::Dev_Waitec_WT3284), "CW2-DRV", true},
    {"Dev_YAMAHA_CRW2100E", 58, &typeid(devlib::Dev_YAMAHA_CRW2100E), "MMC-CW2-DRV", true},
    {"Dev_Teac_CD_512EB", 56, &typeid(devlib::Dev_Teac_CD_512EB), "MMC-CW-DRV", true},
    {"Dev_LG8042B", 52, &typeid(devlib::Dev_LG8042B), "CW2-DRV", true},
    {"Dev_Phi_Pca460", 47, &typeid(devlib::Dev_Phi_Pca460), "CW2-DRV", true},
    {"Dev_HP8100", 36, &typeid(devlib::Dev_HP8100), "CW-DRV", true},
    {"Dev_Yamaha401", 26, &typeid(devlib::Dev_Yamaha401), "CW2-DRV", true},
    {"Dev_YamahaCRW4001", 27, &typeid(devlib::Dev_YamahaCRW4001), "CW2-DRV", true},
    {"Dev_MP7040A", 46, &typeid(devlib::Dev_MP7040A), "CW-DRV", true},
    {"Dev_SonyCRX160E", 63, &typeid(devlib::Dev_SonyCRX160E), "CW2-DRV", true},
    {"Dev_SonyCRX145E", 69, &typeid(devlib::Dev_SonyCRX145E), "CW2-DRV", true},
    {"Dev_SonyCRX140E", 49, &typeid(devlib::Dev_SonyCRX140E), "CW2-DRV", true},
    {"Dev_SonyCRX100", 42, &typeid(devlib::Dev_SonyCRX100), "CW-DRV", true},
    {"Dev_Delta", 23, &typeid(devlib::Dev_Delta), "CW-DRV", false},
    {"Dev_MMP3Ver8RW", 25, &typeid(devlib::Dev_MMP3Ver8RW), "CW-DRV", false},
    {"Dev_SonyCDU928", 31, &typeid(devlib::Dev_SonyCDU928), "CW-DRV", false},
    {"Dev_RicohMP6200A", 28, &typeid(devlib::Dev_RicohMP6200A), "CW2-DRV", true},
};

}  // namespace model_bench
