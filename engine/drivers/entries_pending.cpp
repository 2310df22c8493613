// Entries whose bodies arrive with the engine's track and session objects:
// the write path, the MMC write parameters page, the mode pages and the disc
// contents. Each body here is a plain failure and moves to its own file
// (drv_cwtools, drv_mmc, the MMC disc information helpers) when that lands,
// so the engine sees a unit that cannot write yet rather than a missing
// entry.

#include "engine/drivers/drv_cwtools.h"

namespace drivers {

zelk::IDiscContents* ReadDiscContents(DriverHandle*) {
  return nullptr;
}

}  // namespace drivers
