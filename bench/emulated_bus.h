// What the disc-writing benchmarks stand on: a folder of their own, which
// holds the settings, the engine's state files and the unit's image, and the
// emulated bus behind the ASPI entry points.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/devlib/aspi_transport.h"
#include "platform/emu/host.h"

namespace bench {

// A new folder in the temporary directory, named from `prefix`, with the
// settings and state folders in it named by VELMORIA_CONFIG_DIR and
// VELMORIA_STATE_DIR (the drive list file and the message file's learned
// lines land there), made the current folder. Empty, the reason printed,
// when it cannot be made.
inline std::string EnterOwnFolder(const std::string& prefix) {
  std::string folder = std::filesystem::temp_directory_path().string() + "/" + prefix + "-XXXXXX";
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return {};
  }
  std::filesystem::create_directories(folder + "/settings");
  setenv("VELMORIA_CONFIG_DIR", (folder + "/settings").c_str(), 1);
  setenv("VELMORIA_STATE_DIR", (folder + "/state").c_str(), 1);
  std::filesystem::current_path(folder);
  return folder;
}

// Out of the folder, and the folder gone.
inline void LeaveOwnFolder(const std::string& folder) {
  std::filesystem::current_path("/");
  std::filesystem::remove_all(folder);
}

// The bus the ASPI entry points answer from.
inline emu::Host*& AttachedBus() {
  static emu::Host* bus = nullptr;
  return bus;
}
inline uint32_t AttachedSupportInfo() {
  return AttachedBus()->SupportInfo();
}
inline uint32_t AttachedSend(void* srb) {
  return AttachedBus()->Send(srb);
}

// `bus` behind the ASPI entry points, and the ASPI manager started on them.
inline void AttachBus(emu::Host& bus) {
  AttachedBus() = &bus;
  zelk::InstallAspiEntryPoints({&AttachedSupportInfo, &AttachedSend, nullptr});
  zelk::GetAspiManager().Init(false);
}

// Once the engine has let go of the units: the entry points gone.
inline void DetachBus() {
  zelk::UnloadAspiLibrary();
  AttachedBus() = nullptr;
}

}  // namespace bench
