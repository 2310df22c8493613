#include "platform/aspi_sg/sg_result.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "platform/aspi.h"

namespace aspi_sg {

namespace {

// Host status values of the Linux SCSI midlayer.
constexpr uint16_t kDidOk = 0x00;
constexpr uint16_t kDidNoConnect = 0x01;
constexpr uint16_t kDidTimeOut = 0x03;
constexpr uint16_t kDidBadTarget = 0x04;
constexpr uint16_t kDidAbort = 0x05;
// Driver status values (low nibble).
constexpr uint16_t kDriverOk = 0x00;
constexpr uint16_t kDriverTimeout = 0x06;
constexpr uint16_t kDriverSense = 0x08;  // sense bytes came back: not a failure by itself
constexpr uint16_t kDriverStatusMask = 0x0F;
constexpr uint8_t kSenseAbortedCommand = 0x0B;

struct LongCommand {
  uint8_t opcode;
  uint32_t ms;
  bool changesTheDisc;
};

// Commands that write, fixate, blank or format: the unit may work for
// minutes before it answers. Vendor opcodes (0xC0 and up) carry the writing,
// fixation and blanking of older recorders and count as such too, but for
// those that read data in (CD audio, the unit's status), which leave the
// disc as it is. START STOP
// UNIT and SYNCHRONIZE CACHE may take as long but change nothing themselves:
// a reader sends them as well, and the cache holds only what writes, which
// hold the unit already, put there.
constexpr LongCommand kLongCommands[] = {
    {0x04, kLongestTimeoutMs, true},   // FORMAT UNIT
    {0x0A, 120000, true},              // WRITE(6)
    {0x10, kLongestTimeoutMs, true},   // WRITE FILEMARKS (fixation on some models)
    {0x1B, 120000, false},             // START STOP UNIT
    {0x2A, 120000, true},              // WRITE(10)
    {0x35, kLongestTimeoutMs, false},  // SYNCHRONIZE CACHE
    {0x53, 120000, true},              // RESERVE TRACK
    {0x5B, kLongestTimeoutMs, true},   // CLOSE TRACK/SESSION
    {0x5D, 120000, true},              // SEND CUE SHEET
    {0xA1, kLongestTimeoutMs, true},   // BLANK
    {0xAA, 120000, true},              // WRITE(12)
};
constexpr uint8_t kFirstVendorOpcode = 0xC0;

// Sense key, additional sense code and qualifier of fixed or descriptor
// sense data; -1 for what the kernel did not write.
struct SenseCodes {
  int key = -1;
  int asc = -1;
  int ascq = -1;
};

SenseCodes ReadSense(const sg_io_hdr_t& header) {
  SenseCodes codes;
  const auto* sense = static_cast<const uint8_t*>(header.sbp);
  const size_t length = std::min<size_t>(header.sb_len_wr, header.mx_sb_len);
  if (!sense || length < 2)
    return codes;
  const uint8_t format = sense[0] & 0x7F;
  const bool descriptor = format == 0x72 || format == 0x73;
  const size_t keyAt = descriptor ? 1 : 2;
  const size_t ascAt = descriptor ? 2 : 12;
  if (length > keyAt)
    codes.key = sense[keyAt] & 0x0F;
  if (length > ascAt + 1) {
    codes.asc = sense[ascAt];
    codes.ascq = sense[ascAt + 1];
  }
  return codes;
}

std::string Seconds(uint64_t ms) {
  return std::to_string(ms / 1000) + " s";
}

std::string Hex(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X", value < 0 ? 0 : static_cast<unsigned>(value));
  return text;
}

const LongCommand* FindLongCommand(uint8_t opcode) {
  const auto found =
      std::find_if(std::begin(kLongCommands), std::end(kLongCommands),
                   [opcode](const LongCommand& entry) { return entry.opcode == opcode; });
  return found != std::end(kLongCommands) ? found : nullptr;
}

}  // namespace

uint32_t CommandTimeoutMs(uint8_t opcode) {
  if (const LongCommand* entry = FindLongCommand(opcode))
    return entry->ms;
  return opcode >= kFirstVendorOpcode ? kLongestTimeoutMs : kDefaultTimeoutMs;
}

bool ChangesTheDisc(uint8_t opcode, bool readsDataIn) {
  if (const LongCommand* entry = FindLongCommand(opcode))
    return entry->changesTheDisc;
  return opcode >= kFirstVendorOpcode && !readsDataIn;
}

SgOutcome MapSgResult(int error, const sg_io_hdr_t& header) {
  switch (error) {
    case 0:
      break;
    case ENODEV:
    case ENXIO:
      return {SS_NO_DEVICE, 0, 0};
    case ENOMEM:
      return {SS_BUFFER_TO_BIG, 0, 0};
    case EBUSY:
      return {SS_ASPI_IS_BUSY, 0, 0};
    case EINVAL:
    case EFAULT:
      return {SS_INVALID_SRB, 0, 0};
    default:
      return {SS_ERR, 0, 0};
  }
  const auto hostStatus = static_cast<uint8_t>(header.host_status);
  const uint8_t targetStatus = header.status;
  switch (header.host_status) {
    case kDidOk:
      break;
    case kDidNoConnect:
    case kDidBadTarget:
      return {SS_NO_DEVICE, hostStatus, targetStatus};
    case kDidTimeOut:
    case kDidAbort:
      return {SS_ABORTED, hostStatus, targetStatus};
    default:
      return {SS_ERR, hostStatus, targetStatus};
  }
  const uint16_t driverStatus = header.driver_status & kDriverStatusMask;
  if (driverStatus == kDriverTimeout)
    return {SS_ABORTED, hostStatus, targetStatus};
  if (driverStatus != kDriverOk && driverStatus != kDriverSense)
    return {SS_ERR, hostStatus, targetStatus};
  // Good status is success whatever the residue: a unit may send fewer bytes
  // than were asked for, and the caller reads the lengths inside the data.
  if (targetStatus == STATUS_GOOD)
    return {SS_COMP, hostStatus, targetStatus};
  return {SS_ERR, hostStatus, targetStatus};
}

std::string KernelTimeOutEnding(const sg_io_hdr_t& header, uint64_t elapsedMs) {
  if (elapsedMs < header.timeout)
    return {};
  const std::string after = "after " + Seconds(elapsedMs) + " the kernel ";
  const uint16_t driverStatus = header.driver_status & kDriverStatusMask;
  const bool hostError = header.host_status != kDidOk && header.host_status != kDidNoConnect &&
                         header.host_status != kDidBadTarget;
  const bool driverError = driverStatus != kDriverOk && driverStatus != kDriverSense;
  if (hostError || driverError) {
    return after + "ended it with host status 0x" + Hex(header.host_status) +
           " and driver status 0x" + Hex(header.driver_status);
  }
  const SenseCodes sense = ReadSense(header);
  if (header.status == STATUS_CHKCOND && sense.key == kSenseAbortedCommand)
    return after + "reset the link and answered aborted command (sense 0B/" + Hex(sense.asc) + "/" +
           Hex(sense.ascq) + ")";
  return {};
}

std::string TimeOutReason(uint32_t timeoutMs, const std::string& ending) {
  return "the command did not end within its time-out of " + Seconds(timeoutMs) + ": " + ending;
}

}  // namespace aspi_sg
