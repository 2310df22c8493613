/*
 * Turns a scanned unit's name into the driver descriptor that will serve it. LoadDeviceSettings
 * copies the unit's stored values into a settings bag, ChooseDriver works out a driver number from
 * that bag or from the name and puts it back in, and DriverDescriptorForId reads it there to pick
 * a table row. The bag carries the state from step to step, so it must be loaded first for a
 * stored Device or FORCECWDRV value to count.
 */
#include "engine/recorder/driver_choice.h"

#include <vector>

#include "engine/core/string_object.h"
#include "engine/core/value_bag.h"
#include "engine/devlib/drive_table.h"
#include "engine/devlib/models/model_list.h"
#include "engine/drivers/drv_cwtools.h"

namespace zelk {
namespace {

// The engine writes the key in lower case, the device library with a capital;
// the store, like the registry, does not tell them apart.
constexpr char kDriversKey[] = "SOFTWARE\\velmoria\\DRIVER1";

// The descriptor of every model, from the model list; numbers without a
// model are written through the configuration path.
struct DescriptorRow {
  int driver;
  const drivers::DriverDescriptor* descriptor;
};
#define VELMORIA_DESCRIPTOR_ROW(number, name, Class, family, descriptor) \
  DescriptorRow{number, &drivers::k##descriptor##Driver},
constexpr DescriptorRow kDescriptorRows[] = {
    VELMORIA_MODELS(VELMORIA_DESCRIPTOR_ROW, VELMORIA_NO_MODEL)};
#undef VELMORIA_DESCRIPTOR_ROW

// The "Device" value as text, when the bag holds it as a string object.
Ref<IString> DeviceText(IValueBag* settings) {
  Ref<IObject> value;
  if (!settings->GetObject(MakeString(kDeviceSetting).get(), value.put()))
    return nullptr;
  return value.query<IString>(kIdString);
}

}  // namespace

platform::KeyPath DeviceSettingsKey(std::string_view unitName) {
  return platform::KeyPath(kDriversKey).Child(unitName);
}

bool LoadDeviceSettings(const platform::SettingsStore& store, IManager* manager,
                        std::string_view unitName, IValueBag* settings) {
  if (!manager || !settings)
    return false;
  std::vector<platform::NamedSetting> values;
  if (!store.ListValues(platform::Hive::kLocalMachine, DeviceSettingsKey(unitName), &values).ok())
    return false;
  for (const platform::NamedSetting& value : values) {
    if (value.value.type == platform::SettingValue::Type::kDword) {
      // Stored unsigned, which is how DriverDescriptorForId later asks for FORCECWDRV.
      settings->SetValue(value.name.c_str(), value.value.dword, kValueUInt);
      continue;
    }
    // CreateString hands over a reference that adopt releases. A text whose string cannot be made
    // is left out, and the load still succeeds.
    Ref<IString> text = adopt(manager->CreateString(value.value.text.c_str()));
    if (text)
      settings->SetValue(value.name.c_str(), ObjectValue(text.get()), kValueObject);
  }
  return true;
}

bool ChooseDriver(std::string_view unitName, int, IValueBag* settings,
                  drivers::DriverDescriptor* out) {
  if (!out)
    return false;
  int driver = devlib::kEngineNoDriver;
  if (settings)
    if (Ref<IString> device = DeviceText(settings))
      driver = devlib::DriverIdFromName(device->GetText());
  if (driver == devlib::kEngineNoDriver)
    driver = devlib::DriverIdFromInquiry(unitName);
  const drivers::DriverDescriptor* descriptor = DefaultDriverDescriptor();
  // FORCECWDRV is looked at only past this test, so a unit without a driver number keeps the
  // default descriptor even when it is set.
  if (driver != devlib::kEngineNoDriver) {
    // The number must be in the bag before the call below, which takes it from there and not from
    // the local variable.
    if (settings)
      settings->SetValue(drivers::kDriverNumberSetting, IntValue(driver), kValueInt);
    descriptor = DriverDescriptorForId(settings);
  }
  *out = *descriptor;
  return true;
}

const drivers::DriverDescriptor* DriverDescriptorForId(IValueBag* settings) {
  int32_t driver = devlib::kEngineNoDriver;
  uint32_t forceCw = 0;
  if (settings) {
    settings->GetInt(MakeString(drivers::kDriverNumberSetting).get(), &driver);
    settings->GetUInt(MakeString(kForceCwDriverSetting).get(), &forceCw);
  }
  // Tested ahead of the table, so it overrides even a number that has its own row.
  if (forceCw != 0)
    return &drivers::kCwDriver;
  for (const DescriptorRow& row : kDescriptorRows)
    if (row.driver == driver)
      return row.descriptor;
  return &drivers::kCwDriver;
}

const drivers::DriverDescriptor* DefaultDriverDescriptor() {
  return &drivers::kDefaultDriver;
}

}  // namespace zelk
