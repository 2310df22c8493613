// How an SG_IO exchange ends up as an ASPI status, and how long a command may
// take before the kernel gives up on it.
#pragma once

#include <scsi/sg.h>
#include <cstdint>

namespace aspi_sg {

// Every time-out stays below the transport's wait for a synchronous command,
// so the kernel ends a stuck command before the transport gives up on it.
inline constexpr uint32_t kDefaultTimeoutMs = 60000;
inline constexpr uint32_t kLongestTimeoutMs = 600000;

uint32_t CommandTimeoutMs(uint8_t opcode);

struct SgOutcome {
  uint8_t status;             // SS_*
  uint8_t hostAdapterStatus;  // the kernel's host status
  uint8_t targetStatus;       // the SCSI status byte
};

// error: 0 when the SG_IO call went through, else its errno.
SgOutcome MapSgResult(int error, const sg_io_hdr_t& header);

}  // namespace aspi_sg
