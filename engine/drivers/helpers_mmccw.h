// The small command layer shared by the driver entries and the MMC command
// builders: a command block through the device's ExecCmd, the device's sense
// data as a readable text with a dump, the wait for an asynchronous command,
// and INQUIRY. Everything they report goes out as debug reports through the
// handle.
//
// Callers that read the transfer buffer or the sense bytes after a command
// hold LockUnit(handle) across the command and the reading.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/drivers/driver_handle.h"
#include "engine/drivers/sense_texts.h"
#include "zelk/istring.h"

namespace drivers {

struct SenseCode {
  uint32_t key;
  uint32_t asc;
  uint32_t ascq;
  bool operator==(const SenseCode&) const = default;
};

// Long write in progress: the unit is still busy with the previous write.
inline constexpr SenseCode kLongWriteInProgress{2, 0x04, 0x08};

// direction: devlib::kDataIn, devlib::kDataOut or anything else for no data.
// The data travels in the device's transfer buffer. True on status 0.
bool ExecuteCdb(DriverHandle* handle, uint8_t cdbLength, const uint8_t* cdb,
                uint32_t transferLength, int direction);
template <size_t N>
bool ExecuteCdb(DriverHandle* handle, const uint8_t (&cdb)[N], uint32_t transferLength,
                int direction) {
  return ExecuteCdb(handle, static_cast<uint8_t>(N), cdb, transferLength, direction);
}

// The device's 32 sense bytes of the last failed command.
const uint8_t* GetSenseBytes(const DriverHandle* handle);
// Key, ASC and qualifier of fixed or descriptor format sense; nothing for any
// other response code, which matches no expected code.
std::optional<SenseCode> SenseTriple(const DriverHandle* handle);
// 0 for an unknown format, which is also reported.
uint32_t SenseKey(DriverHandle* handle);

// "SCSI_ERROR: <key> - <asc text>(k:AA/QQ)\nDump:\n<dump>" of the current sense
// data, or the "UNKNOWN RESPONSE" form.
std::string ScsiErrorString(DriverHandle* handle);
zelk::Ref<zelk::IString> ScsiErrorText(DriverHandle* handle);
// "<key> - <asc text>(k:AA/QQ)" of the current sense data, the unit's own
// reason for the command that failed; empty when there is no sense data,
// unless the class failed a simulation its unit did not confirm: then its
// error text.
std::string SenseReason(DriverHandle* handle);

// "%02X " per byte, a newline after each row of perRow bytes.
std::string HexDumpText(const uint8_t* bytes, size_t length, size_t perRow);
zelk::Ref<zelk::IString> HexDump(DriverHandle* handle, const uint8_t* bytes, size_t length,
                                 size_t perRow);

// The error-text report and the dump report; nothing is built while the
// handle's source does not want them. A command that the layer refused
// (another program holds the unit, or the unit is gone) is also told to the
// user, as the error of the failed write carrying the layer's reason under
// "MESSAGE": the sense text of such a command says nothing.
void PostErrorTextReport(DriverHandle* handle);
// A simulation that failed because the unit did not confirm its test-write
// setting is told to the user, as the error of the failed write carrying
// the class's error text under "MESSAGE"; nothing for any other failure.
void ReportUnconfirmedSimulation(DriverHandle* handle);
void PostDumpReport(DriverHandle* handle, const uint8_t* bytes, size_t length, size_t perRow);

// Polls the command that SetAsyncNext started every 2 ms; the caller holds
// LockUnit(handle) from the start of that command to the end of this wait. A failure with
// one of the tolerated sense codes counts as completion. A command still
// running after timeoutSeconds stays pending in the transport, which
// finishes or aborts it before the next command.
bool WaitForCompletion(DriverHandle* handle, uint32_t timeoutSeconds,
                       std::span<const SenseCode> tolerated);

inline constexpr size_t kInquiryBytes = 44;
bool Inquiry(DriverHandle* handle, uint8_t (&out)[kInquiryBytes]);

bool IsUnitReady(DriverHandle* handle);

}  // namespace drivers
