#pragma once

// Fault rules of an emulated unit written as in a unit description file.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/emu/fault_script.h"
#include "platform/emu/unit_config.h"

namespace devlib_test {

inline void AddFaults(emu::UnitConfig& config, std::initializer_list<const char*> faults) {
  for (const char* text : faults) {
    std::string error;
    const auto rule = emu::ParseFaultRule(text, &error);
    EXPECT_TRUE(rule) << text << ": " << error;
    if (rule)
      config.faults.push_back(*rule);
  }
}

}  // namespace devlib_test
