#pragma once

// The model classes as data: each family lists its classes with the driver
// number that selects them and how one is made; the driver factory's rows
// are made from these lists.

#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#include "engine/devlib/scsi_device.h"

namespace devlib {

using ModelCreator = std::unique_ptr<ScsiDevice> (*)(zelk::AspiManager& manager);

struct ModelEntry {
  int16_t driver;
  std::string_view className;
  std::string_view family;
  ModelCreator create;
};

template <class Device>
std::unique_ptr<ScsiDevice> MakeModel(zelk::AspiManager& manager) {
  return std::unique_ptr<ScsiDevice>(new (std::nothrow) Device(manager));
}

// The families built so far, each a list of its classes.
std::span<const ModelEntry> CueFamilyModels();
std::span<const ModelEntry> SpecialAtapiModels();
std::span<const ModelEntry> RawFamilyModels();
std::span<const ModelEntry> Page5FamilyModels();
std::span<const ModelEntry> SonyCduModels();
std::span<const ModelEntry> AreaFamilyModels();
std::span<const ModelEntry> ECommandFamilyModels();
std::span<const ModelEntry> YamahaFamilyModels();

}  // namespace devlib
