/*
 * Tears down a driver's open state in a fixed order and lets the entries post debug text through
 * the handle, dropping it while the message source is unset or filters plain messages.
 */
#include "engine/drivers/driver_handle.h"

#include "engine/devlib/drv_trace.h"
#include "zelk/message_codes.h"

namespace drivers {
DriverHandle::~DriverHandle() {
  device.reset();
  transport.reset();
  manager.reset();
}

// Doubles as the null check of the posting functions, which dereference the handle only once this
// returned true.
bool DebugReportsWanted(const DriverHandle* handle) {
  return handle && handle->messageSource && handle->manager &&
         !handle->messageSource->IsMessageFiltered(zelk::kMsgPlainMessage);
}

void PostDebugText(const DriverHandle* handle, const std::string& text) {
  if (DebugReportsWanted(handle))
    zelk::PostDebugReport(handle->messageSource, handle->manager.get(), text);
}

void PostLocation(const DriverHandle* handle, int line, const char* file) {
  if (DebugReportsWanted(handle))
    PostDebugText(handle, zelk::LocationText(line, file));
}

uint16_t SpeedFactorSet(const DriverHandle* handle) {
  return handle && handle->device ? handle->device->DataSpeedFactor() : 0;
}

}  // namespace drivers
