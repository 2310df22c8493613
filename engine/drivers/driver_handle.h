// Per-open state of a driver: what the descriptor's entries need besides
// their arguments. Made by Open, freed by Close, owned by the recorder object.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/scsi_device.h"
#include "engine/drivers/driver_descriptor.h"
#include "zelk/imanager.h"

namespace drivers {

struct DriverHandle {
  DriverHandle() = default;
  // The device goes before its transport, the manager reference last.
  ~DriverHandle();
  DriverHandle(const DriverHandle&) = delete;
  DriverHandle& operator=(const DriverHandle&) = delete;

  // The recorder object's copy; null until the engine sets it after Open.
  // Entries reach their siblings through it.
  const DriverDescriptor* descriptor = nullptr;
  // The recorder object's own face: borrowed, never referenced. Reports are
  // skipped while it is null.
  zelk::IMessageSource* messageSource = nullptr;
  int32_t lockCount = 0;
  // Makes every text object of the entries.
  zelk::Ref<zelk::IManager> manager;
  std::unique_ptr<devlib::ScsiDevice> device;
  std::unique_ptr<zelk::AspiTransport> transport;
  // One command at a time on this unit: a command, its wait and the reading
  // of the transfer buffer and sense bytes it left run under this lock, so
  // that a second thread (a disc track reader beside the user interface)
  // never reuses the buffer in between. Entries and helpers nest, hence
  // recursive.
  std::recursive_mutex unitLock;
};

// Debug reports of the entries and helpers go through the recorder's message
// source with text objects of the handle's manager, and only while that source
// wants kMsgPlainMessage: callers ask first so that no text is built for nothing.
bool DebugReportsWanted(const DriverHandle* handle);
void PostDebugText(const DriverHandle* handle, const std::string& text);
// "<line>@<file>:\n", marking where a failure was detected.
void PostLocation(const DriverHandle* handle, int line, const char* file);
// The write speed factor the unit writes the data at after the last
// SetSpeedAndSimulation entry (some families send another than the one asked
// for); 0 when it was told none.
uint16_t SpeedFactorSet(const DriverHandle* handle);

[[nodiscard]] inline std::unique_lock<std::recursive_mutex> LockUnit(DriverHandle* handle) {
  return std::unique_lock<std::recursive_mutex>(handle->unitLock);
}

}  // namespace drivers
