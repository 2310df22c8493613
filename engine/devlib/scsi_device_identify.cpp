// What a recorder learns about itself from outside the drive: its CD-DA read
// command from the message file and the write speeds a user allowed it in
// the per-drive settings.

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/devlib/message_file.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {
namespace {

constexpr size_t kWriteSpeedBuffer = 128;
constexpr long kHighestListedSpeed = 40;

// The leading decimal number of a text, as the C library reads it; beyond
// the range of long it saturates.
long LeadingNumber(const std::string& text) {
  errno = 0;
  return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

void SpeedListFromMaximum(long maximum, std::array<int32_t, 24>& out) {
  out.fill(0);
  if (maximum == 0) {
    return;
  }
  size_t n = 0;
  out[n++] = 1;
  if (maximum == 1) {
    return;
  }
  out[n++] = 2;
  if (maximum == 2) {
    return;
  }
  if (maximum % 2 != 0 || maximum < 0 || maximum > kHighestListedSpeed) {
    // The value is the highest speed the unit may be given: an odd one below
    // 6 (a unit that fails above 3x or 5x) keeps the list under it.
    const bool capped = maximum > 0 && maximum < 6;
    for (const int32_t speed : {4, 6}) {
      if (!capped || speed <= maximum)
        out[n++] = speed;
    }
    return;
  }
  for (int32_t speed = 4; speed <= maximum; speed += 2) {
    out[n++] = speed;
  }
}

bool ScsiDevice::IdentifyDevice() {
  if (!ScsiTarget::IdentifyDevice()) {
    return false;
  }
  const char* vendorProduct = reinterpret_cast<const char*>(GetInquiryData() + 8);
  const ReaderEntry reader =
      devlib::MessageFile(MessageFile())
          .Reader(std::string_view(vendorProduct, strnlen(vendorProduct, 24)));
  cddaOpcode_ = reader.readOpcode;
  swapBytes_ = reader.byteSwap;
  return true;
}

const int32_t* ScsiDevice::GetWriteSpeeds() {
  return RegistryWriteSpeeds();
}

const int32_t* ScsiDevice::RegistryWriteSpeedsOr(const int32_t* builtIn) {
  const int32_t* fromSettings = RegistryWriteSpeeds();
  return fromSettings[0] != 0 ? fromSettings : builtIn;
}

const int32_t* ScsiDevice::RegistryWriteSpeeds() {
  writeSpeeds_.fill(0);
  const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, kInquiryLength, 0x00};
  if (ExecCmd(cdb, kInquiryLength, kDataIn) != kStatusOk) {
    return writeSpeeds_.data();
  }
  const char* vendorProduct = reinterpret_cast<const char*>(TransferBuffer() + 8);
  std::string unitName(vendorProduct, strnlen(vendorProduct, 24));
  unitName.resize(unitName.find_last_not_of(' ') + 1);

  std::string text;
  const platform::SettingsStatus read =
      Settings().GetString(platform::Hive::kLocalMachine, DriveKey(unitName), "WriteSpeed", &text);
  if (!read.ok() || text.size() >= kWriteSpeedBuffer) {
    return writeSpeeds_.data();
  }
  SpeedListFromMaximum(LeadingNumber(text), writeSpeeds_);
  return writeSpeeds_.data();
}

}  // namespace devlib
