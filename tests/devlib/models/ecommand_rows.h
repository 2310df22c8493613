#pragma once

// The rows of the vendor E-command recorders for the model disc bench.

#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {

inline const ModelRow kECommandRows[] = {
    {"Dev_Plasmon", 3, &typeid(devlib::Dev_Plasmon), "CW-DRV", false},
    {"Dev_IMS521", 2, &typeid(devlib::Dev_IMS521), "CW-DRV", false},
    {"Dev_IMS522", 22, &typeid(devlib::Dev_IMS522), "CW-DRV", true},
    {"Dev_HP6020", 14, &typeid(devlib::Dev_HP6020), "CW-DRV", true},
    {"Dev_HP4020", 9, &typeid(devlib::Dev_HP4020), "CW-DRV", true},
    {"Dev_RicohRO1420", 24, &typeid(devlib::Dev_RicohRO1420), "CW-DRV", true},
    {"Dev_Panasonic", 13, &typeid(devlib::Dev_Panasonic), "CW-DRV", false},
    {"Dev_Yamaha100", 1, &typeid(devlib::Dev_Yamaha100), "CW-DRV", true},
};

// The fastest speed each class offers, which its pages must keep.
inline int TopSpeed(const ModelRow& row) {
  const std::string name = row.className;
  return name == "Dev_Plasmon" || name == "Dev_Yamaha100" ? 4 : name == "Dev_IMS521" ? 1 : 2;
}

}  // namespace model_bench
