/*
 * Sends the MMC commands that read disc, session and track information and the one that closes a
 * session. The three readers work alike: lock the unit, build a 10-byte command with a big-endian
 * length in bytes 7 and 8, execute it and copy the answer out of the shared transfer buffer before
 * unlocking. CloseSessionCommand then relies on the descriptor's ready test and on
 * PollDiscInformation, which repeats ReadDiscInformation, to see that the disc can be read again.
 */
#include "engine/drivers/helpers_mmc.h"

#include <algorithm>

#include "engine/devlib/byte_order.h"
#include "engine/drivers/helpers_mmccw.h"
#include "platform/clock.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/helpers_mmc";

// Left out of the comparison that tells whether the disc was changed: with
// these zeroed, the first 33 bytes identify the disc.
constexpr size_t kVolatileDiscInformation[] = {9, 10, 11, 32};

constexpr int kPollAttempts = 4;

}  // namespace

bool ReadDiscInformation(DriverHandle* handle, ByteBlock& out) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  uint8_t cdb[10] = {0x51, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  devlib::PutBE16(&cdb[7], kDiscInformationBytes);
  const uint8_t* buffer = handle->device->TransferBuffer();
  if (!buffer || !ExecuteCdb(handle, cdb, kDiscInformationBytes, devlib::kDataIn)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  out.assign(buffer, buffer + kDiscInformationBytes);
  for (size_t at : kVolatileDiscInformation)
    out[at] = 0;
  return true;
}

// Twelve bytes hold the 4-byte TOC header and a single 8-byte entry.
bool ReadSessionInfo(DriverHandle* handle, ByteBlock& out) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  uint8_t cdb[10] = {0x43, 0x00, kTocFormatSessionInfo, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  devlib::PutBE16(&cdb[7], kSessionInfoBytes);
  const uint8_t* buffer = handle->device->TransferBuffer();
  if (!buffer || !ExecuteCdb(handle, cdb, kSessionInfoBytes, devlib::kDataIn)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  out.assign(buffer, buffer + kSessionInfoBytes);
  return true;
}

bool ReadTrackInformation(DriverHandle* handle, uint32_t address, TrackAddressType type,
                          std::span<uint8_t, kTrackInformationBytes> record) {
  // Cleared ahead of the handle check, so that even a call without a device leaves no stale
  // record.
  std::fill(record.begin(), record.end(), 0);
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  uint8_t cdb[10] = {0x52, static_cast<uint8_t>(type), 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00};
  // Bytes 2 to 5 hold a block address or a track number, as byte 1 says; kInvisibleTrack becomes
  // 00 00 00 FF.
  devlib::PutBE32(&cdb[2], address);
  devlib::PutBE16(&cdb[7], kTrackInformationBytes);
  const uint8_t* buffer = handle->device->TransferBuffer();
  if (!buffer || !ExecuteCdb(handle, cdb, kTrackInformationBytes, devlib::kDataIn)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  std::copy_n(buffer, kTrackInformationBytes, record.begin());
  return true;
}

// Succeeds only when the command, the ready test and a disc information read all do, in that
// order. The lock spans all three; the nested calls can take it again because it is recursive.
bool CloseSessionCommand(DriverHandle* handle, zelk::ISession*) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  // Not immediate: the unit answers once the session is closed.
  const uint8_t cdb[10] = {0x5B, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  if (!ExecuteCdb(handle, cdb, 0, devlib::kNoData)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  const DriverDescriptor* descriptor = handle->descriptor;
  if (!descriptor || !descriptor->WaitUntilReady || !descriptor->WaitUntilReady(handle, 4)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  if (!PollDiscInformation(handle, 4)) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  return true;
}

// The answer is dropped, only success counts. Each failed attempt posts its own reports.
bool PollDiscInformation(DriverHandle* handle, uint32_t timeoutMs) {
  const float step = static_cast<float>(timeoutMs) * 0.25f;
  uint32_t slept = 0;
  for (int attempt = 1; attempt <= kPollAttempts; ++attempt) {
    ByteBlock answer;
    if (ReadDiscInformation(handle, answer))
      return true;
    // No pause after the first failure, one step after each later one.
    const auto due = static_cast<uint32_t>(static_cast<float>(attempt - 1) * step);
    // Sleeping the difference to the total due keeps rounding from adding up: with timeoutMs 6 the
    // step is 1.5, the totals are 0, 1, 3, 4 and the sleeps 1, 2, 1.
    if (due > slept) {
      platform::SleepMs(due - slept);
      slept = due;
    }
  }
  return false;
}

}  // namespace drivers
