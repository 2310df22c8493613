/*
 * Scans the host adapters, opens a drive for each usable unit and publishes the result as lists
 * read by index. Enumerate empties the old lists, builds new ones in a local object without
 * holding the mutex, and swaps them in at the end. Release and Enumerate both pass what they took
 * out to Drop, again outside the mutex. The accessors hold the mutex just long enough to copy a
 * reference or a size.
 */
#include "engine/recorder/device_enumeration.h"

#include <utility>

#include "engine/drivers/bus_scan.h"
#include "engine/recorder/drive.h"
#include "engine/recorder/driver_choice.h"

namespace zelk {
namespace {

// The reference is copied while the lock is held, so the entry outlives a scan that replaces the
// list right afterwards.
template <class T>
Ref<T> At(std::mutex& mutex, const std::vector<Ref<T>>& list, int32_t index) {
  std::lock_guard lock(mutex);
  if (index < 0 || static_cast<size_t>(index) >= list.size())
    return nullptr;
  return list[static_cast<size_t>(index)];
}

template <class T>
int32_t Count(std::mutex& mutex, const std::vector<Ref<T>>& list) {
  std::lock_guard lock(mutex);
  return static_cast<int32_t>(list.size());
}

}  // namespace

void DeviceLists::Enumerate(IManager* manager, IMessageHub* hub, IMessageSource* source,
                            const platform::SettingsStore& store) {
  // The old drives go before the bus is probed, so a unit no client holds is closed before it is
  // opened again.
  Release(hub);
  Lists found;
  const uint16_t adapters = drivers::GetHostAdapterCountChecked();
  for (uint16_t adapter = 0; adapter < adapters; ++adapter) {
    const uint16_t targets = drivers::GetHostAdapterMaxTargets(adapter);
    for (uint16_t target = 0; target < targets; ++target) {
      char text[drivers::kTargetInquiryTextSize];
      int deviceType = -1;
      if (!drivers::ProbeTarget(adapter, target, deviceType, text))
        continue;
      Ref<IValueBag> settings = adopt(source->CreateParams());
      if (!settings)
        continue;
      LoadDeviceSettings(store, manager, text, settings.get());
      drivers::DriverDescriptor descriptor;
      if (!ChooseDriver(text, deviceType, settings.get(), &descriptor) || !descriptor.Open)
        continue;
      drivers::DriverHandle* handle = descriptor.Open(adapter, target, manager, settings.get());
      settings.reset();
      // A null handle from Open also ends here as a null drive, so the unit is skipped.
      Ref<Drive> drive = MakeDrive(manager, hub, descriptor, handle);
      if (!drive)
        continue;
      hub->AddMessageSource(drive->source());
      found.devices.push_back(share(drive->device()));
      // Units without capabilities to ask for are listed as devices only.
      if (descriptor.GetWriterCaps)
        found.recorders.push_back(share(drive->recorder()));
    }
  }
  {
    std::lock_guard lock(mutex_);
    std::swap(found, lists_);
  }
  // Whatever a scan on another thread left in between.
  Drop(std::move(found), hub);
}

void DeviceLists::Release(IMessageHub* hub) {
  Lists old;
  {
    std::lock_guard lock(mutex_);
    std::swap(old, lists_);
  }
  Drop(std::move(old), hub);
}

void DeviceLists::Drop(Lists lists, IMessageHub* hub) {
  // The recorder entries refer to the same drives as the device entries. Clearing them first
  // leaves the device reference as the list's last one, so the loop below decides when each drive
  // goes.
  lists.recorders.clear();
  lists.spare.clear();
  for (Ref<IDevice>& device : lists.devices) {
    Ref<IMessageSource> source = device.query<IMessageSource>(kIdMessageSource);
    if (source && hub)
      hub->RemoveMessageSource(source.get());
    // This reference also keeps the drive alive, so it is dropped before the device's own.
    source.reset();
    device.reset();
  }
}

int32_t DeviceLists::RecorderCount() {
  return Count(mutex_, lists_.recorders);
}

Ref<IRecorder> DeviceLists::Recorder(int32_t index) {
  return At(mutex_, lists_.recorders, index);
}

int32_t DeviceLists::DeviceCount() {
  return Count(mutex_, lists_.devices);
}

Ref<IDevice> DeviceLists::Device(int32_t index) {
  return At(mutex_, lists_.devices, index);
}

int32_t DeviceLists::SpareCount() {
  return Count(mutex_, lists_.spare);
}

Ref<IObject> DeviceLists::Spare(int32_t index) {
  return At(mutex_, lists_.spare, index);
}

std::vector<Ref<IDevice>> DeviceLists::Devices() {
  std::lock_guard lock(mutex_);
  return lists_.devices;
}

}  // namespace zelk
