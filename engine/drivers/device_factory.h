// Driver number to recorder class. Numbers without a class of their own get
// the generic ATAPI recorder on host adapters with few targets and the plain
// SCSI recorder on the others.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/scsi_device.h"

namespace drivers {

using DeviceCreator = std::unique_ptr<devlib::ScsiDevice> (*)(zelk::AspiManager& manager);

struct DeviceClassRow {
  int16_t driver;
  // The model class that drives these units; empty for the numbers that have
  // none.
  std::string_view className;
  // Null only for the numbers without a class.
  DeviceCreator create;
};

// One row per driver number from 0 to the last, in order.
std::span<const DeviceClassRow> DeviceClassRows();

// The class for driver number `driver`, constructed but not opened; null for
// -1 (no driver) and when the object cannot be allocated. The fallback asks
// the unit's host adapter for its target count.
std::unique_ptr<devlib::ScsiDevice> CreateDeviceForDriver(int driver, uint16_t hostAdapter,
                                                          uint16_t target,
                                                          zelk::AspiManager& manager);

}  // namespace drivers
