// Entries whose bodies arrive with the engine's track and session objects:
// the write path, the MMC write parameters page, the mode pages and the disc
// contents. Each body here is a plain failure and moves to its own file
// (drv_cwtools, drv_mmc, the MMC disc information helpers) when that lands,
// so the engine sees a unit that cannot write yet rather than a missing
// entry.

#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/drv_mmc.h"

namespace drivers {

zelk::IDiscContents* ReadDiscContents(DriverHandle*) {
  return nullptr;
}

bool MmcSetSpeedAndSimulation(DriverHandle*, zelk::ICD*, const zelk::WriteSettings*) {
  return false;
}

bool MmcSetTrackParameters(DriverHandle*, zelk::ITrack*, const zelk::WriteSettings*, uint8_t,
                           uint32_t*, uint32_t*) {
  return false;
}

bool MmcSetTrackAtOnce(DriverHandle*, zelk::ISession*, const zelk::WriteSettings*) {
  return false;
}

bool MmcCloseSession(DriverHandle*, zelk::ISession*) {
  return false;
}

uint32_t MmcGetFreeBlocks(DriverHandle*) {
  return 0;
}

zelk::IModePage* ModeSense(DriverHandle*, int32_t, int32_t) {
  return nullptr;
}

bool ModeSelect(DriverHandle*, zelk::IModePage*) {
  return false;
}

}  // namespace drivers
