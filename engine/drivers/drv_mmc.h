// The entries of the MMC descriptors that work on the write parameters page
// (05) and the mode page entries of every writing descriptor.
#pragma once

#include <cstdint>

#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/driver_handle.h"

namespace drivers {

bool MmcSetSpeedAndSimulation(DriverHandle* handle, zelk::ICD* cd,
                              const zelk::WriteSettings* settings);
bool MmcSetTrackParameters(DriverHandle* handle, zelk::ITrack* track,
                           const zelk::WriteSettings* settings, uint8_t lastSession,
                           uint32_t* reservedOut, uint32_t* writeAddress);
bool MmcSetTrackAtOnce(DriverHandle* handle, zelk::ISession* session,
                       const zelk::WriteSettings* settings);
bool MmcCloseSession(DriverHandle* handle, zelk::ISession* session);
uint32_t MmcGetFreeBlocks(DriverHandle* handle);
// subpage -1: none.
zelk::IModePage* ModeSense(DriverHandle* handle, int32_t page, int32_t subpage);
bool ModeSelect(DriverHandle* handle, zelk::IModePage* page);

}  // namespace drivers
