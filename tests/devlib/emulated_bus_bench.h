#pragma once

// What the tests that write to an emulated recorder through the ASPI entry
// points stand on: the emulated bus of the running test behind those entry
// points, a private current folder that holds the unit's image and the files
// the device library writes, and the fake clock. The unit's
// protocol-violation list must be empty at the end unless a test says
// otherwise.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/devlib/aspi_transport.h"
#include "platform/clock.h"
#include "platform/emu/host.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {

// The ASPI entry points answer from the bus of the test that runs.
inline emu::Host*& CurrentHost() {
  static emu::Host* host = nullptr;
  return host;
}
inline uint32_t EmulatedSupportInfo() {
  return CurrentHost()->SupportInfo();
}
inline uint32_t EmulatedSend(void* srb) {
  return CurrentHost()->Send(srb);
}
inline uint32_t EmulatedBusyReason(uint8_t hostAdapter, uint8_t target, char* text, uint32_t size) {
  return aspi::CopyReason(CurrentHost()->BusyReason(hostAdapter, target), text, size);
}

class EmulatedBusBench : public ::testing::Test {
 protected:
  // What a test's fixture holds on the bus is released by its own
  // destructor before this runs.
  ~EmulatedBusBench() override {
    zelk::UnloadAspiLibrary();
    CurrentHost() = nullptr;
    clock_.SetSleepHook({});
    std::filesystem::remove_all(folder_);
  }

  void TearDown() override {
    if (unit_ != nullptr && !expectViolations_) {
      for (const emu::Violation& violation : unit_->violations())
        ADD_FAILURE() << std::hex << int{violation.opcode} << ": " << violation.what;
    }
  }

  // A unit of `config` on the bus, its image in this test's folder, and the
  // bus behind the ASPI entry points.
  void AddUnit(emu::UnitConfig config) {
    config.image = folder_ + "/disc";
    unit_ = &host_.AddUnit(config);
    CurrentHost() = &host_;
    zelk::InstallAspiEntryPoints(
        {&EmulatedSupportInfo, &EmulatedSend, nullptr, &EmulatedBusyReason});
  }

  std::string folder_ = MakeTestFolder();
  CurrentFolder inFolder_{folder_};
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_{clock_};
  emu::Host host_{&clock_};
  emu::Unit* unit_ = nullptr;
  zelk::AspiManager aspi_;
  bool expectViolations_ = false;
};

}  // namespace devlib_test
