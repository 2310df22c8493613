// The engine's own bus scan, loaded from beside the probe as the wizard
// loads it, over the SG_IO layer that it picks by default.
#include <algorithm>
#include <string>

#include "tools/sg_probe/probe_support.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"

namespace sg_probe {

// The engine's own bus scan over the SG_IO layer: what it lists, and that
// it offers none of these units as a recorder (none of them writes).
int RunEngine(int units, Report& report) {
  platform::DynamicLibrary engine;
  if (!engine.Load(platform::ProgramDirectory() + "/libzelk.so")) {
    report.Line("engine", "load", false, engine.error());
    return report.Finish();
  }
  const auto create = engine.Get<ZelkCreateManagerFn>("ZELK_CreateManager");
  const auto cleanup = engine.Get<ZelkCleanupFn>("ZELK_Cleanup");
  if (!create || !cleanup) {
    report.Line("engine", "load", false, engine.error());
    return report.Finish();
  }
  {
    zelk::Ref<zelk::IManager> manager;
    if (!create(zelk::kIdManager, manager.put_void())) {
      report.Line("engine", "load", false, "ZELK_CreateManager failed");
      return report.Finish();
    }
    manager->EnumerateDevices();
    zelk::Ref<zelk::IString> info = zelk::adopt(manager->GetSystemInformation());
    const std::string text = info ? info->GetText() : "";
    // From the layer's part of the system information on: the layer and
    // the drive map.
    std::string layerLine;
    bool shown = false;
    for (size_t from = 0; from < text.size();) {
      const size_t end = std::min(text.find('\n', from), text.size());
      std::string line = text.substr(from, end - from);
      from = end + 1;
      shown = shown || line.find("libzelk_aspi_sg") != std::string::npos;
      if (!shown || line.empty())
        continue;
      std::replace(line.begin(), line.end(), '\t', ' ');
      report.Note("engine system information: " + line);
      if (line.find("SG_IO") != std::string::npos)
        layerLine = line.substr(line.find_first_not_of(' '));
    }
    std::string devices;
    for (int32_t i = 0; i < manager->GetDeviceCount(); ++i) {
      zelk::Ref<zelk::IDevice> device = zelk::adopt(manager->GetDevice(i));
      drivers::DeviceInfoRecord record{};
      if (device && device->GetDeviceInfo(&record))
        devices += "; " + Trimmed(record.vendor, sizeof record.vendor) + " " +
                   Trimmed(record.product, sizeof record.product) + " at " +
                   std::to_string(record.hostAdapter) + ":" + std::to_string(record.target);
    }
    const int32_t recorders = manager->GetRecorderCount();
    std::string fault;
    const std::string counted = std::to_string(units) + " CD/DVD unit";
    if (units >= 0 && layerLine.find(counted) == std::string::npos)
      fault = "the layer line \"" + layerLine + "\" does not say " + counted + "(s)";
    else if (recorders != 0)
      fault = std::to_string(recorders) + " recorders among units none of which writes";
    report.Line("engine", "bus scan", fault.empty(),
                fault.empty() ? "\"" + layerLine + "\", 0 recorders, " +
                                    std::to_string(manager->GetDeviceCount()) + " devices" + devices
                              : fault);
    manager->SetEventSink(nullptr, nullptr);
  }
  cleanup();
  return report.Finish();
}

}  // namespace sg_probe
