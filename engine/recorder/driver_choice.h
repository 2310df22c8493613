// Which driver descriptor serves a unit the bus scan found, and the unit's own
// settings that travel with it into the descriptor's Open: every value of its
// key below DRIVER1, and the driver number chosen for it.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/drivers/driver_descriptor.h"
#include "platform/settings_store.h"
#include "zelk/imanager.h"

namespace zelk {

// Settings values of a unit's key. The choice adds the driver number under
// drivers::kDriverNumberSetting.
inline constexpr char kDeviceSetting[] = "Device";
inline constexpr char kForceCwDriverSetting[] = "FORCECWDRV";

// The unit's key: its vendor and product text is one name, whatever it holds.
platform::KeyPath DeviceSettingsKey(std::string_view unitName);

// Copies every value of the unit's key into `settings`: texts as string
// objects made by `manager`, 32-bit numbers as unsigned values. False when
// the key cannot be read; the bag then stays as it was.
bool LoadDeviceSettings(const platform::SettingsStore& store, IManager* manager,
                        std::string_view unitName, IValueBag* settings);

// A "Device" text naming a driver decides; otherwise the unit's own text
// looked up in the identification table. Units without a driver number get
// the identity-only descriptor; the others have their number stored in
// `settings` and get the descriptor for it. The device type plays no part.
bool ChooseDriver(std::string_view unitName, int deviceType, IValueBag* settings,
                  drivers::DriverDescriptor* out);

// The writing descriptor for the driver number in `settings`, or the
// configuration-path one when FORCECWDRV is set.
const drivers::DriverDescriptor* DriverDescriptorForId(IValueBag* settings);
const drivers::DriverDescriptor* DefaultDriverDescriptor();

}  // namespace zelk
