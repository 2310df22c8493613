#include "engine/drivers/device_factory.h"

#include <array>

#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace drivers {
namespace {

constexpr int kNoDriver = -1;
// ATAPI host adapters report two targets; a SCSI bus has eight or more.
constexpr int16_t kMaxAtapiTargets = 4;

// One row a number from 0 to the last, each model's where its number is; the
// numbers without a model keep an empty row.
using RowArray = std::array<DeviceClassRow, devlib::kLastDriverNumber + 1>;
const RowArray& Rows() {
  static const RowArray rows = [] {
    RowArray all{};
    for (size_t i = 0; i < all.size(); ++i)
      all[i].driver = static_cast<int16_t>(i);
    for (const devlib::ModelEntry& model : devlib::Models()) {
      DeviceClassRow& row = all[static_cast<size_t>(model.driver)];
      row.className = model.className;
      row.create = model.create;
    }
    return all;
  }();
  return rows;
}

std::unique_ptr<devlib::ScsiDevice> CreateByHostAdapter(uint16_t hostAdapter, uint16_t target,
                                                        zelk::AspiManager& manager) {
  uint16_t maxTargets = 0;
  {
    zelk::AspiTransport probe(hostAdapter, target, 0);
    if (!probe.HostAdapterInquiry(maxTargets))
      maxTargets = 0;
  }
  if (static_cast<int16_t>(maxTargets) <= kMaxAtapiTargets)
    return devlib::MakeModel<devlib::Dev_ATAPIRecorder>(manager);
  return devlib::MakeModel<devlib::ScsiDevice>(manager);
}

}  // namespace

std::span<const DeviceClassRow> DeviceClassRows() {
  return Rows();
}

std::unique_ptr<devlib::ScsiDevice> CreateDeviceForDriver(int driver, uint16_t hostAdapter,
                                                          uint16_t target,
                                                          zelk::AspiManager& manager) {
  if (driver == kNoDriver)
    return nullptr;
  const auto& rows = Rows();
  if (driver >= 0 && static_cast<size_t>(driver) < rows.size() && rows[driver].create)
    return rows[driver].create(manager);
  return CreateByHostAdapter(hostAdapter, target, manager);
}

}  // namespace drivers
