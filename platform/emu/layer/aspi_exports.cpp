// The entry points of libzelk_aspi_emu.so. The units come from the file that
// ZELK_EMU_UNITS names; without it the layer presents one default unit (a
// blank 74-minute CD-R at host adapter 0, target 0, keeping no image).
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/emu/host.h"
#include "platform/emu/unit_config.h"

namespace {

// Requests held pending by a fault script end after this many polls, each
// this long, in a process where only the layer itself can poll.
constexpr uint32_t kPollIntervalMs = 10;

std::unique_ptr<emu::Host> MakeHost() {
  auto host = std::make_unique<emu::Host>();
  const char* path = std::getenv("ZELK_EMU_UNITS");
  if (!path || !*path) {
    host->AddUnit(emu::DefaultUnit());
    host->description = "Emulated recorders: the default unit (ZELK_EMU_UNITS not set)";
  } else {
    std::string error;
    const auto units = emu::LoadUnits(path, &error);
    if (!units) {
      host->description = "Emulated recorders: no units, " + error;
    } else {
      for (const auto& u : *units)
        host->AddUnit(u);
      host->description = "Emulated recorders: " + std::to_string(units->size()) +
                          " unit(s) from " + std::string(path);
    }
  }
  host->StartPoller(kPollIntervalMs);
  return host;
}

emu::Host& TheHost() {
  static const std::unique_ptr<emu::Host> host = MakeHost();
  return *host;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo() {
  return TheHost().SupportInfo();
}

extern "C" __attribute__((visibility("default"))) uint32_t SendASPI32Command(void* srb) {
  return TheHost().Send(srb);
}

extern "C" __attribute__((visibility("default"))) const char* GetASPI32LayerDescription() {
  return TheHost().description.c_str();
}
