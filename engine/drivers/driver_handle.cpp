#include "engine/drivers/driver_handle.h"

#include "engine/devlib/drv_trace.h"

namespace drivers {
namespace {

constexpr int32_t kPlainMessage = 59;

}  // namespace

DriverHandle::~DriverHandle() {
  device.reset();
  transport.reset();
  manager.reset();
}

bool DebugReportsWanted(const DriverHandle* handle) {
  return handle && handle->messageSource && handle->manager &&
         !handle->messageSource->IsMessageFiltered(kPlainMessage);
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
