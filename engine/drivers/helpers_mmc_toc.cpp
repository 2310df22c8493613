// READ TOC in the formats the disc contents keep: the header first, to learn
// the length, then the whole answer.
#include <algorithm>

#include "engine/devlib/byte_order.h"
#include "engine/drivers/helpers_mmc.h"
#include "engine/drivers/helpers_mmccw.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/helpers_mmc_toc";

// A table of contents holds at most 99 tracks and the lead-out; a longer
// announced length is a unit's mistake.
constexpr uint32_t kMaxTocBytes = kTocHeaderBytes + 100 * kTocEntryBytes;
// The allocation length field has 16 bits.
constexpr uint32_t kMaxAllocation = 0xFFFF;

uint32_t AllocationFor(uint8_t format, uint32_t announced) {
  const uint32_t limit = format == kTocFormatToc ? kMaxTocBytes : kMaxAllocation;
  return std::clamp<uint32_t>(announced, kTocHeaderBytes, limit);
}

bool ReadTocChecked(DriverHandle* handle, uint8_t format, size_t entrySize, ByteBlock& out,
                    int32_t& count, int line) {
  if (ReadTocFormat(handle, format, entrySize, out, count))
    return true;
  PostLocation(handle, line, kFile);
  PostErrorTextReport(handle);
  return false;
}

}  // namespace

bool ReadTocFormat(DriverHandle* handle, uint8_t format, size_t entrySize, ByteBlock& out,
                   int32_t& count) {
  if (!handle || !handle->device || entrySize == 0)
    return false;
  auto lock = LockUnit(handle);
  uint8_t cdb[10] = {0x43, 0x00, format, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  devlib::PutBE16(&cdb[7], kTocHeaderBytes);
  const uint8_t* buffer = handle->device->TransferBuffer();
  if (!buffer || !ExecuteCdb(handle, cdb, kTocHeaderBytes, devlib::kDataIn)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  const uint32_t allocation = AllocationFor(format, devlib::GetBE16(buffer) + 2);
  devlib::PutBE16(&cdb[7], allocation);
  if (!ExecuteCdb(handle, cdb, allocation, devlib::kDataIn)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  // The whole answer's own length counts, as far as the allocation reached.
  const uint32_t received =
      std::clamp<uint32_t>(devlib::GetBE16(buffer) + 2, kTocHeaderBytes, allocation);
  out.assign(buffer, buffer + received);
  count = static_cast<int32_t>((received - kTocHeaderBytes) / entrySize);
  return true;
}

bool ReadToc(DriverHandle* handle, ByteBlock& out, int32_t& count) {
  return ReadTocChecked(handle, kTocFormatToc, kTocEntryBytes, out, count, __LINE__);
}

bool ReadPma(DriverHandle* handle, ByteBlock& out, int32_t& count) {
  return ReadTocChecked(handle, kTocFormatPma, kFullTocEntryBytes, out, count, __LINE__);
}

bool ReadFullToc(DriverHandle* handle, ByteBlock& out, int32_t& count) {
  return ReadTocChecked(handle, kTocFormatFullToc, kFullTocEntryBytes, out, count, __LINE__);
}

}  // namespace drivers
