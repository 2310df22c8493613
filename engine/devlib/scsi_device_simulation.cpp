// The check that a simulation stays one: a unit that took the test-write
// setting without error can still have dropped it (a unit attention taken
// for success, a unit that ignores the bit), and would then burn the disc
// the user only wanted to try.

#include <string>

#include "engine/devlib/drv_trace.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {
namespace {

constexpr char kNotConfirmed[] =
    "The recorder did not confirm the simulation setting; nothing was written.";
constexpr char kCannotSimulate[] =
    "This recorder cannot be told to simulate a write; nothing was written.";

}  // namespace

uint16_t ScsiDevice::ConfirmTestWrite(uint16_t status, bool testWrite) {
  if (status != kStatusOk)
    return status;
  if (!testWrite) {
    testWriteUnconfirmed_ = false;
    return kStatusOk;
  }
  // A text left now is the reason the question itself failed.
  ClearErrorText();
  switch (AskTestWrite()) {
    case TestWriteAnswer::kHeld:
      testWriteUnconfirmed_ = false;
      return kStatusOk;
    case TestWriteAnswer::kCannotAsk:
      testWriteUnconfirmed_ = false;
      zelk::DrvTraceText(GetName() +
                         ": this unit cannot be asked whether it holds the test-write setting; "
                         "the simulation goes on unconfirmed\n");
      return kStatusOk;
    case TestWriteAnswer::kNotHeld:
      break;
  }
  testWriteUnconfirmed_ = true;
  const std::string reason = GetErrorText();
  SetErrorText(reason.empty() ? kNotConfirmed : std::string(kNotConfirmed) + " (" + reason + ")");
  SetStatus(kStatusFailed);
  zelk::DrvTraceText(GetName() + ": " + GetErrorText() + "\n");
  return kStatusFailed;
}

uint16_t ScsiDevice::RefuseSimulation() {
  testWriteUnconfirmed_ = true;
  SetErrorText(kCannotSimulate);
  SetStatus(kStatusFailed);
  zelk::DrvTraceText(GetName() + ": " + GetErrorText() + "\n");
  return kStatusFailed;
}

bool ScsiDevice::SimulationUnconfirmed() {
  if (!testWriteUnconfirmed_)
    return false;
  SetErrorText(kNotConfirmed);
  SetStatus(kStatusFailed);
  return true;
}

TestWriteAnswer ScsiDevice::TestWriteFromConfig() {
  CwConfig config;
  if (GetConfig(0, config) != kStatusOk)
    return TestWriteAnswer::kNotHeld;
  return config.testWrite != 0 ? TestWriteAnswer::kHeld : TestWriteAnswer::kNotHeld;
}

}  // namespace devlib
