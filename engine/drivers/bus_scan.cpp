/*
 * Answers questions about the bus through short-lived objects: an AspiTransport for an adapter's
 * target count, an InquiryDevice for a unit's identity. ProbeTarget does the work for units, and
 * the text and type getters only pick from its result. The init flag and its mutex are the state
 * shared between calls.
 */
#include "engine/drivers/bus_scan.h"

#include <cstring>
#include <mutex>

namespace drivers {
namespace {

// Vendor and product: inquiry bytes 8 to 31.
constexpr size_t kVendorOffset = 8;
constexpr size_t kVendorProductEnd = 32;
// The text of standard inquiry data ends with the revision.
constexpr size_t kInquiryTextEnd = 36;

std::mutex g_initMutex;
bool g_initialised = false;

bool EnsureAspi() {
  // Held across Init, so a second thread waits for the outcome instead of starting its own.
  std::lock_guard<std::mutex> lock(g_initMutex);
  if (!g_initialised)
    g_initialised = zelk::GetAspiManager().Init(false);
  return g_initialised;
}

bool IsCdUnit(uint8_t deviceType) {
  return deviceType == 4 || deviceType == 5;
}

}  // namespace

InquiryDevice::InquiryDevice() : ScsiTarget(zelk::GetAspiManager()) {}

bool InquiryDevice::IdentifyDevice() {
  const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, devlib::kInquiryLength, 0x00};
  if (ExecCmd(cdb, devlib::kInquiryLength, devlib::kDataIn) != devlib::kStatusOk)
    return false;
  uint8_t* inquiry = MutableInquiryData();
  std::memcpy(inquiry, TransferBuffer(), devlib::kInquiryLength);
  inquiry[kInquiryTextEnd] = 0;
  SetDriverId(devlib::kUnidentifiedDriver);
  if (IsCdUnit(inquiry[0])) {
    // Blanks are cut back from byte 31, never past byte 8. Text ending at byte 19 gives end = 20,
    // and bytes 20 to 32 are zeroed; with no blanks only byte 32, the first of the revision, is.
    size_t end = kVendorProductEnd;
    while (end > kVendorOffset && inquiry[end - 1] == ' ')
      --end;
    std::memset(inquiry + end, 0, kVendorProductEnd + 1 - end);
  }
  return true;
}

uint16_t GetHostAdapterCountChecked() {
  return EnsureAspi() ? zelk::GetAspiManager().GetHostAdapterCount() : 0;
}

uint16_t GetHostAdapterMaxTargets(uint16_t hostAdapter) {
  if (!EnsureAspi())
    return 0;
  zelk::AspiTransport probe(hostAdapter, 0, 0);
  uint16_t maxTargets = 0;
  return probe.HostAdapterInquiry(maxTargets) ? maxTargets : 0;
}

bool ProbeTarget(uint16_t hostAdapter, uint16_t target, int& deviceType,
                 char (&text)[kTargetInquiryTextSize]) {
  deviceType = -1;
  if (!EnsureAspi())
    return false;
  InquiryDevice probe;
  if (!probe.OpenDevice(hostAdapter, target))
    return false;
  deviceType = probe.GetInquiryData()[0];
  const char* source = reinterpret_cast<const char*>(probe.GetInquiryData() + kVendorOffset);
  // On failure the text stays as the caller passed it. Copying at most 24 bytes leaves the last
  // one NUL and keeps the revision out.
  std::memset(text, 0, sizeof text);
  std::memcpy(text, source, strnlen(source, kTargetInquiryTextSize - 1));
  return true;
}

bool GetTargetInquiryText(uint16_t hostAdapter, uint16_t target,
                          char (&text)[kTargetInquiryTextSize]) {
  int deviceType = -1;
  return ProbeTarget(hostAdapter, target, deviceType, text);
}

int GetTargetDeviceType(uint16_t hostAdapter, uint16_t target) {
  int deviceType = -1;
  char text[kTargetInquiryTextSize];
  ProbeTarget(hostAdapter, target, deviceType, text);
  return deviceType;
}

}  // namespace drivers
