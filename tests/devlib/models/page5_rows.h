/*
 * One table feeds the disc, fault and simulation-confirm suites, so a row added here runs through
 * all of them.
 */
#pragma once

// The rows of the page-05 SCSI recorders for the model disc bench.

#include "engine/devlib/models/page5/page5_classes.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

// The fault tests read these strings: a descriptor ending in "2-DRV", as CW2-DRV does, means a
// long write is expected to be sent again, and a class name ChosenSpeed does not list is tested at
// 8x.
inline const ModelRow kPage5Rows[] = {
    {"Dev_Generic_CRD_BP4", 71, &typeid(devlib::Dev_Generic_CRD_BP4), "CW-DRV", true},
    {"Dev_Toshiba_SDR1002", 60, &typeid(devlib::Dev_Toshiba_SDR1002), "CW2-DRV", true},
    {"Dev_Plextor_PX_W1210S", 57, &typeid(devlib::Dev_Plextor_PX_W1210S), "CW-DRV", true},
    {"Dev_JVC2082", 44, &typeid(devlib::Dev_JVC2082), "CW-DRV", true},
    {"Dev_SanyoR800", 43, &typeid(devlib::Dev_SanyoR800), "CW-DRV", true},
    {"Dev_HP9200", 48, &typeid(devlib::Dev_HP9200), "CW2-DRV", true},
    {"Dev_Panasonic7585", 59, &typeid(devlib::Dev_Panasonic7585), "CW-DRV", true},
    {"Dev_Panasonic7582", 45, &typeid(devlib::Dev_Panasonic7582), "CW2-DRV", true},
};

}  // namespace model_bench
