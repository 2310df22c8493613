// The manager's view of the units on the bus: every unit a driver could be
// opened for (as IDevice), those among them that can write (as IRecorder),
// and a spare list that nothing fills. A scan replaces all of it; a client
// that still holds a unit of an earlier scan keeps a working object.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/settings_store.h"
#include "zelk/ievents.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"

namespace zelk {

class DeviceLists {
 public:
  DeviceLists() = default;
  DeviceLists(const DeviceLists&) = delete;
  DeviceLists& operator=(const DeviceLists&) = delete;

  // Releases the lists, then opens every target of every host adapter that
  // answers an inquiry, with the driver chosen from its text and its
  // settings in `store`. Each unit's drive reports through `hub`; `source`
  // makes the settings bags.
  void Enumerate(IManager* manager, IMessageHub* hub, IMessageSource* source,
                 const platform::SettingsStore& store);
  // Empties the lists; every unit leaves the hub's sources first.
  void Release(IMessageHub* hub);

  // Entries with a new reference; null for an index outside the list.
  int32_t RecorderCount();
  Ref<IRecorder> Recorder(int32_t index);
  int32_t DeviceCount();
  Ref<IDevice> Device(int32_t index);
  int32_t SpareCount();
  Ref<IObject> Spare(int32_t index);

  // Every unit of the last scan, in bus order.
  std::vector<Ref<IDevice>> Devices();

 private:
  struct Lists {
    std::vector<Ref<IRecorder>> recorders;
    std::vector<Ref<IObject>> spare;
    std::vector<Ref<IDevice>> devices;
  };

  // Releases the units outside the lock: a drive that goes resets and closes
  // its unit, and what it reports may reach a sink that asks for the lists.
  static void Drop(Lists lists, IMessageHub* hub);

  std::mutex mutex_;
  Lists lists_;
};

}  // namespace zelk
