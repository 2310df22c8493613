// Identification at open time: which driver number (and so which dialect)
// the device classes use for this unit.

#include <cstring>

#include "engine/devlib/drive_table.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/scsi_target.h"

namespace devlib {
namespace {

constexpr size_t kInquiryCopy = 36;
// The registry read's buffer: a longer "Device" value counts as unreadable.
constexpr size_t kDeviceValueBuffer = 128;

}  // namespace

bool ScsiTarget::IdentifyDevice() {
  const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, kInquiryLength, 0x00};
  if (ExecCmd(cdb, kInquiryLength, kDataIn) != kStatusOk) {
    return false;
  }
  std::memset(inquiry_, 0, sizeof inquiry_);
  std::memcpy(inquiry_, TransferBuffer(), kInquiryCopy);
  driverId_ = kUnidentifiedDriver;
  if (inquiry_[0] != 4 && inquiry_[0] != 5) {
    return true;
  }
  zelk::DrvTraceText(" device:" + GetName());
  const std::string unitName =
      InquiryVendorProduct(std::span<const uint8_t>(inquiry_, kInquiryCopy));
  WriteDeviceList(unitName);

  std::string forced;
  const bool haveForced =
      settings_.GetString(platform::Hive::kLocalMachine, DriveKey(unitName), "Device", &forced)
          .ok() &&
      forced.size() < kDeviceValueBuffer;
  const int found = haveForced ? DriverIdFromName(forced) : DriverIdFromInquiry(unitName);
  driverId_ = static_cast<uint16_t>(DeviceDriverNumber(found));
  return true;
}

}  // namespace devlib
