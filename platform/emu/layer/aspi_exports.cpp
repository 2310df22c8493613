// The entry points of libzelk_aspi_emu.so. The units come from the file that
// ZELK_EMU_UNITS names. Without it the layer presents one default unit at host
// adapter 0, target 0, whose disc is the image emulated-cd.bin/.cue in
// $XDG_DATA_HOME/velmoria (~/.local/share/velmoria): the disc written last
// stays in the drive between runs, and a blank 74-minute CD-R is in it when
// there is none (remove emulated-cd.state to start again from a blank).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/aspi.h"
#include "platform/emu/host.h"
#include "platform/emu/layer/emu_exports.h"
#include "platform/emu/unit_config.h"

namespace {

// Requests held pending by a fault script end after this many polls, each
// this long, in a process where only the layer itself can poll.
constexpr uint32_t kPollIntervalMs = 10;

std::string DefaultImage() {
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::filesystem::path dir;
  if (data && *data == '/')
    dir = std::filesystem::path(data) / "velmoria";
  else if (home && *home == '/')
    dir = std::filesystem::path(home) / ".local/share/velmoria";
  else
    return {};
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  return error ? std::string() : (dir / "emulated-cd").string();
}

std::unique_ptr<emu::Host> MakeHost() {
  auto host = std::make_unique<emu::Host>();
  const char* path = std::getenv("ZELK_EMU_UNITS");
  if (!path || !*path) {
    emu::UnitConfig unit = emu::DefaultUnit();
    unit.medium.kind = emu::MediumKind::Kept;
    unit.image = DefaultImage();
    std::string error;
    if (host->OpenUnit(unit, &error)) {
      host->description = "Emulated recorders: the default unit (ZELK_EMU_UNITS not set), " +
                          (unit.image.empty() ? std::string("keeping no image")
                                              : "its disc in " + unit.image + ".bin");
    } else {
      host->description =
          "Emulated recorders: no units, the default unit cannot keep its disc: " + error;
    }
  } else {
    std::string error;
    const auto units = emu::LoadUnits(path, &error);
    if (!units) {
      host->description =
          "Emulated recorders: no units, ZELK_EMU_UNITS " + std::string(path) + ": " + error;
    } else {
      size_t opened = 0;
      std::string refused;
      for (size_t i = 0; i < units->size(); ++i) {
        if (host->OpenUnit((*units)[i], &error))
          ++opened;
        else
          refused += "; unit " + std::to_string(i + 1) + " cannot keep its disc: " + error;
      }
      host->description = "Emulated recorders: " + std::to_string(opened) + " unit(s) from " +
                          std::string(path) + refused;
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

extern "C" __attribute__((visibility("default"))) uint32_t GetEmuUnitImage(uint8_t hostAdapter,
                                                                           uint8_t target,
                                                                           char* text,
                                                                           uint32_t size) {
  return aspi::CopyReason(TheHost().ImageOf(hostAdapter, target), text, size);
}

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32BusyReason(uint8_t hostAdapter,
                                                                               uint8_t target,
                                                                               char* text,
                                                                               uint32_t size) {
  return aspi::CopyReason(TheHost().BusyReason(hostAdapter, target), text, size);
}
