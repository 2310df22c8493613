// How an SG_IO exchange ends up as an ASPI status, and how long a command may
// take before the kernel gives up on it.
#pragma once

#include <scsi/sg.h>
#include <cstdint>
#include <string>

namespace aspi_sg {

// Every time-out, with the margin below, stays below the transport's wait
// for a synchronous command, so the layer answers a stuck command before the
// transport gives up on it.
inline constexpr uint32_t kDefaultTimeoutMs = 60000;
inline constexpr uint32_t kLongestTimeoutMs = 600000;
// How long past its time-out the layer still waits for the kernel to end a
// command before it gives up on the command itself. libata answers about
// 2 s after the time-out, once it has reset the link; the rest leaves room
// for a slower reset.
inline constexpr uint32_t kAnswerMarginMs = 15000;

uint32_t CommandTimeoutMs(uint8_t opcode);
// Whether the command changes the disc (writes, fixates, blanks, formats or
// lays out tracks), so that one writer at a time must hold the unit. A
// vendor command that reads data in only reads.
bool ChangesTheDisc(uint8_t opcode, bool readsDataIn);

struct SgOutcome {
  uint8_t status;             // SS_*
  uint8_t hostAdapterStatus;  // the kernel's host status
  uint8_t targetStatus;       // the SCSI status byte
};

// error: 0 when the SG_IO call went through, else its errno.
SgOutcome MapSgResult(int error, const sg_io_hdr_t& header);

// What the kernel did to a command it ended because the command outlived its
// time-out: the command took at least header.timeout and came back as
// aborted command (sense key 0B) or with an error of the host adapter or its
// driver. Empty for every other answer: a late good answer is the unit's own
// and its data is valid, a late check condition of another key is the unit's
// own verdict, and a quick aborted command is the unit's and not a time-out.
std::string KernelTimeOutEnding(const sg_io_hdr_t& header, uint64_t elapsedMs);

// The reason given for a command that timed out, with what ended it.
std::string TimeOutReason(uint32_t timeoutMs, const std::string& ending);

}  // namespace aspi_sg
