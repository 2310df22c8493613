/*
 * Sends command blocks to the unit and turns the sense bytes of a failed one into codes, text and
 * reports. ExecuteCdb runs a command and leaves its data in the device's transfer buffer.
 * SenseTriple decodes the sense bytes, and both text builders and the wait loop rest on it. The
 * sense bytes and the transfer buffer belong to the device and are shared by its commands, so the
 * unit lock must span a command and the reading of its result. A command started asynchronously
 * ends in WaitForCompletion, which judges a failure by its sense code.
 */
#include "engine/drivers/helpers_mmccw.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/drivers/write_entries.h"
#include "engine/messages/report.h"
#include "platform/clock.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/helpers_mmccw";

constexpr uint32_t kPollIntervalMs = 2;

enum class SenseFormat { kFixed, kDescriptor, kUnknown };

// Bit 7 of the response code is masked off because fixed format uses it as a separate valid flag:
// 0xF0 counts as 0x70.
SenseFormat FormatOf(const uint8_t* sense) {
  switch (sense[0] & 0x7F) {
    case 0x70:
    case 0x71:
      return SenseFormat::kFixed;
    case 0x72:
    case 0x73:
      return SenseFormat::kDescriptor;
    default:
      return SenseFormat::kUnknown;
  }
}

zelk::Ref<zelk::IString> MakeText(DriverHandle* handle, const std::string& text) {
  if (!handle || !handle->manager)
    return nullptr;
  return zelk::adopt(handle->manager->CreateString(text.c_str()));
}

}  // namespace

bool ExecuteCdb(DriverHandle* handle, uint8_t cdbLength, const uint8_t* cdb,
                uint32_t transferLength, int direction) {
  if (!handle || !handle->device || !cdb)
    return false;
  auto lock = LockUnit(handle);
  if (handle->device->ExecCmd(cdbLength, cdb, transferLength, direction) == devlib::kStatusOk)
    return true;
  PostLocation(handle, __LINE__, kFile);
  // Passing the command length as the row length puts the whole command block on one row.
  PostDumpReport(handle, cdb, cdbLength, cdbLength);
  return false;
}

// The handle must have a device; the pointer leads into the device's own data and is not a copy.
const uint8_t* GetSenseBytes(const DriverHandle* handle) {
  return handle->device->GetSenseData();
}

std::optional<SenseCode> SenseTriple(const DriverHandle* handle) {
  const uint8_t* sense = GetSenseBytes(handle);
  switch (FormatOf(sense)) {
    case SenseFormat::kFixed:
      // The two formats keep the same values in different places: fixed sense has the key in the
      // low nibble of byte 2, descriptor sense in that of byte 1.
      return SenseCode{sense[2] & 0x0Fu, sense[12], sense[13]};
    case SenseFormat::kDescriptor:
      return SenseCode{sense[1] & 0x0Fu, sense[2], sense[3]};
    case SenseFormat::kUnknown:
      break;
  }
  return std::nullopt;
}

// 0 is also the key of "no sense", so the returned value alone does not tell an unknown format
// from a unit with nothing to say.
uint32_t SenseKey(DriverHandle* handle) {
  if (const std::optional<SenseCode> code = SenseTriple(handle))
    return code->key;
  PostLocation(handle, __LINE__, kFile);
  return 0;
}

std::string ScsiErrorString(DriverHandle* handle) {
  auto lock = LockUnit(handle);
  const uint8_t* sense = GetSenseBytes(handle);
  const std::optional<SenseCode> code = SenseTriple(handle);
  size_t dumpLength = 0;
  // Byte 7 counts the sense bytes that follow the first eight, so a value of 10 dumps 18 bytes;
  // the cap keeps a large count inside the sense buffer. With an unknown format byte 7 means
  // nothing and the dump stays empty.
  if (code)
    dumpLength = std::min<size_t>(sense[7] + 8u, devlib::kSenseLength);
  else
    PostLocation(handle, __LINE__, kFile);
  const std::string dump = HexDumpText(sense, dumpLength, 8);
  if (!code)
    return "SCSI_ERROR: UNKNOWN RESPONSE\nDump:\n" + dump;
  char numbers[32];
  std::snprintf(numbers, sizeof numbers, "(%1X:%02X/%02X)\nDump:\n", code->key, code->asc,
                code->ascq);
  std::string text = "SCSI_ERROR: ";
  text += SenseKeyText(code->key);
  text += " - ";
  text += AscAscqText(code->asc, code->ascq);
  text += numbers;
  text += dump;
  return text;
}

std::string SenseReason(DriverHandle* handle) {
  if (!handle || !handle->device)
    return {};
  auto lock = LockUnit(handle);
  const std::optional<SenseCode> code = SenseTriple(handle);
  // A simulation the unit did not confirm failed on the unit's answer, not
  // on a sense; the class's own words are the reason.
  if (!code)
    return handle->device->TestWriteUnconfirmed() ? handle->device->GetErrorText() : std::string{};
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "(%1X:%02X/%02X)", code->key, code->asc, code->ascq);
  std::string text(SenseKeyText(code->key));
  text += " - ";
  text += AscAscqText(code->asc, code->ascq);
  text += numbers;
  return text;
}

zelk::Ref<zelk::IString> ScsiErrorText(DriverHandle* handle) {
  return MakeText(handle, ScsiErrorString(handle));
}

std::string HexDumpText(const uint8_t* bytes, size_t length, size_t perRow) {
  std::string text;
  if (!bytes || perRow == 0)
    return text;
  // Three characters per byte and one newline per row, the last row perhaps short: 18 bytes in
  // rows of 8 need 54 + 2 + 1 = 57.
  text.reserve(length * 3 + length / perRow + 1);
  for (size_t i = 0; i < length; ++i) {
    char value[4];
    std::snprintf(value, sizeof value, "%02X ", bytes[i]);
    text += value;
    if ((i + 1) % perRow == 0 || i + 1 == length)
      text += '\n';
  }
  return text;
}

zelk::Ref<zelk::IString> HexDump(DriverHandle* handle, const uint8_t* bytes, size_t length,
                                 size_t perRow) {
  return MakeText(handle, HexDumpText(bytes, length, perRow));
}

// The sense text goes out only when debug reports are wanted, but a refusal reason reaches the
// user either way.
void PostErrorTextReport(DriverHandle* handle) {
  if (DebugReportsWanted(handle))
    PostDebugText(handle, ScsiErrorString(handle));
  if (!handle || !handle->device)
    return;
  const std::string reason = handle->device->GetRefusalReason();
  if (!reason.empty())
    zelk::ReportText(handle->messageSource, zelk::Operation::Write, zelk::Phase::Failed,
                     zelk::kMsgCouldNotWrite, reason);
}

void ReportUnconfirmedSimulation(DriverHandle* handle) {
  if (handle && handle->device && handle->device->TestWriteUnconfirmed())
    zelk::ReportText(handle->messageSource, zelk::Operation::Write, zelk::Phase::Failed,
                     zelk::kMsgCouldNotWrite, handle->device->GetErrorText());
}

void PostDumpReport(DriverHandle* handle, const uint8_t* bytes, size_t length, size_t perRow) {
  if (DebugReportsWanted(handle))
    PostDebugText(handle, HexDumpText(bytes, length, perRow));
}

bool WaitForCompletion(DriverHandle* handle, uint32_t timeoutSeconds,
                       std::span<const SenseCode> tolerated) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  const uint64_t startMs = platform::NowMs();
  for (;;) {
    // The wait is short so that the end of a block write is seen within a
    // few milliseconds while the write buffer keeps filling on its own.
    platform::SleepMs(kPollIntervalMs);
    // 0 means finished, 1 still running and -1 failed with sense data to examine. Any other state
    // ends the wait as a failure with no report from here.
    const int16_t state = handle->device->PollCommand();
    if (state == 0)
      return true;
    if (state == -1)
      break;
    if (state != 1)
      return false;
    // Elapsed time is rounded to the nearest second and must exceed the limit, so a timeout of 5
    // gives up from 5500 ms on.
    const uint64_t elapsedSeconds = (platform::NowMs() - startMs + 500) / 1000;
    if (elapsedSeconds > timeoutSeconds) {
      PostLocation(handle, __LINE__, kFile);
      return false;
    }
  }
  if (const std::optional<SenseCode> code = SenseTriple(handle)) {
    if (std::find(tolerated.begin(), tolerated.end(), *code) != tolerated.end())
      return true;
  }
  PostLocation(handle, __LINE__, kFile);
  PostErrorTextReport(handle);
  return false;
}

bool Inquiry(DriverHandle* handle, uint8_t (&out)[kInquiryBytes]) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, kInquiryBytes, 0x00};
  if (!ExecuteCdb(handle, cdb, kInquiryBytes, devlib::kDataIn)) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  // The copy is made under the lock, before another command can overwrite the transfer buffer.
  std::memcpy(out, handle->device->TransferBuffer(), kInquiryBytes);
  return true;
}

bool IsUnitReady(DriverHandle* handle) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  return handle->device->IsReady();
}

}  // namespace drivers
