// MODE SENSE(10) with a page search, the mode data as MODE SELECT(10) takes
// it back, and the write parameters page through the mode page entries.
#include <algorithm>

#include "engine/devlib/byte_order.h"
#include "engine/drivers/helpers_mmc.h"
#include "engine/drivers/helpers_mmccw.h"
#include "zelk/idisc_contents.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/helpers_mmc_modepage";

// The allocation length field has 16 bits.
constexpr uint32_t kMaxModeData = 0xFFFF;
constexpr int32_t kWriteParametersPage = 0x05;

// The first byte of a page holds its code in the low six bits, with the subpage format flag and
// the parameters-saveable bit above it.
constexpr uint8_t kPageCodeMask = 0x3F;
constexpr uint8_t kSubpageFormat = 0x40;
constexpr uint8_t kParametersSaveable = 0x80;

// A MODE SENSE the unit did not answer (unit attentions are already sent
// again by the device) leaves no mode data to go on.
bool SenseModeData(DriverHandle* handle, const uint8_t (&cdb)[10], uint32_t length) {
  if (ExecuteCdb(handle, cdb, length, devlib::kDataIn))
    return true;
  PostLocation(handle, __LINE__, kFile);
  PostDumpReport(handle, handle->device->TransferBuffer(), length, 8);
  PostErrorTextReport(handle);
  PostLocation(handle, __LINE__, kFile);
  return false;
}

}  // namespace

// Asks twice under one lock: first for the 8-byte header alone to learn the length, then for
// everything. The caller's block is assigned only after the second answer.
bool ModeSense10(DriverHandle* handle, uint8_t pageByte, int32_t subpage, ByteBlock& out) {
  if (!handle || !handle->device || !handle->device->TransferBuffer())
    return false;
  auto lock = LockUnit(handle);
  const auto subpageByte = static_cast<uint8_t>(subpage == -1 ? 0 : subpage);
  uint8_t cdb[10] = {0x5A, 0x00, pageByte, subpageByte, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  devlib::PutBE16(&cdb[7], kModeHeaderBytes);
  if (!SenseModeData(handle, cdb, kModeHeaderBytes))
    return false;
  const uint8_t* buffer = handle->device->TransferBuffer();
  // The length field does not count its own two bytes: an announced 58 means 60 in all. The clamp
  // keeps at least the header and at most what the 16-bit allocation length can ask for.
  const uint32_t total =
      std::clamp<uint32_t>(devlib::GetBE16(buffer) + 2, kModeHeaderBytes, kMaxModeData);
  devlib::PutBE16(&cdb[7], total);
  if (!SenseModeData(handle, cdb, total))
    return false;
  out.assign(buffer, buffer + total);
  PostLocation(handle, __LINE__, kFile);
  PostDumpReport(handle, buffer, total, 8);
  PostErrorTextReport(handle);
  return true;
}

// Walks the pages from behind the header and block descriptors. The result is a view into
// modeData, so writing through it changes the mode data itself, which PrepareModeSelect relies on.
// If nothing is found, page stays as it was.
bool FindModePage(DriverHandle* handle, std::span<uint8_t> modeData, int32_t pageCode, int32_t,
                  std::span<uint8_t>& page) {
  if (modeData.size() >= kModeHeaderBytes) {
    // Whichever is smaller, the announced or the held size, bounds the walk.
    const size_t end = std::min<size_t>(devlib::GetBE16(modeData.data()) + 2, modeData.size());
    size_t at = kModeHeaderBytes + devlib::GetBE16(&modeData[6]);
    while (at + 2 <= end) {
      const uint8_t* p = &modeData[at];
      size_t length = p[1] + 2u;
      if (p[0] & kSubpageFormat) {
        if (at + 4 > end)
          break;
        // Pages in subpage format have a 4-byte head with a 16-bit length instead of two bytes
        // with an 8-bit one. Either way a page counts at least two bytes, so the walk always moves
        // on.
        length = devlib::GetBE16(p + 2) + 4u;
      }
      if ((p[0] & kPageCodeMask) == pageCode) {
        page = modeData.subspan(at, std::min(length, end - at));
        return true;
      }
      at += length;
    }
  }
  PostLocation(handle, __LINE__, kFile);
  return false;
}

void PrepareModeSelect(DriverHandle* handle, std::span<uint8_t> modeData, int32_t pageCode,
                       int32_t subpage) {
  if (modeData.size() > 2)
    modeData[2] = 0;
  std::span<uint8_t> page;
  // A page starting with 85 becomes 05; the rest of the page is left alone.
  if (FindModePage(handle, modeData, pageCode, subpage, page))
    page[0] &= static_cast<uint8_t>(~kParametersSaveable);
  else
    PostLocation(handle, __LINE__, kFile);
}

bool GetWriteParametersPage(DriverHandle* handle, ByteBlock& out) {
  const DriverDescriptor* descriptor = handle ? handle->descriptor : nullptr;
  zelk::Ref<zelk::IModePage> page;
  // A missing entry and a failed one both leave page null and share the failure path.
  if (descriptor && descriptor->ModeSense)
    page = zelk::adopt(descriptor->ModeSense(handle, kWriteParametersPage, -1));
  if (!page) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  out.assign(page->GetData(), page->GetData() + page->GetLength());
  return true;
}

bool SetWriteParametersPage(DriverHandle* handle, std::span<const uint8_t> bytes) {
  const DriverDescriptor* descriptor = handle ? handle->descriptor : nullptr;
  zelk::Ref<zelk::IModePage> page;
  // ModeSelect is checked up front so that no page is read that could not be sent back.
  if (descriptor && descriptor->ModeSense && descriptor->ModeSelect)
    page = zelk::adopt(descriptor->ModeSense(handle, kWriteParametersPage, -1));
  if (!page) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  // Read, modify, write: 10 bytes given for a 52-byte page replace its first 10 and keep the
  // unit's other 42. Surplus input is ignored.
  std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), page->GetLength()), page->GetData());
  if (!descriptor->ModeSelect(handle, page.get())) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  return true;
}

}  // namespace drivers
