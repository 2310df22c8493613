// What a recorder learns about itself from outside the drive: its CD-DA read
// command from the message file and the write speeds a user allowed it in
// the per-drive settings.

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

bool StartsWithDigit(const std::string& text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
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
    out[n++] = 4;
    out[n++] = 6;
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
  std::string key(reinterpret_cast<const char*>(GetInquiryData() + 8),
                  strnlen(reinterpret_cast<const char*>(GetInquiryData() + 8), 24));
  std::erase(key, ' ');
  // The drive's text becomes a key of the message file: escaped, so that it
  // can never end the key or start a section of its own.
  key = EscapeProfileName(key);
  std::string value = MessageFile().GetString("READER", key);
  if (!StartsWithDigit(value)) {
    value = "0;0";
    MessageFile().SetString("READER", key, value);
  }
  cddaOpcode_ = static_cast<uint8_t>(LeadingNumber(value));
  const size_t separator = value.find(';');
  swapBytes_ = separator == std::string::npos
                   ? 0
                   : static_cast<uint8_t>(LeadingNumber(value.substr(separator + 1)));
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
