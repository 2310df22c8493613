// ASPI request blocks as our layer libraries (libzelk_aspi_sg.so over SG_IO,
// libzelk_aspi_emu.so over emulated recorders) and the transport exchange
// them: the published ASPI for Win32 fields in natural layout, with 64-bit
// pointers. Every block is zero-filled before use.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

extern "C" {

enum : uint8_t {
  SC_HA_INQUIRY = 0x00,
  SC_GET_DEV_TYPE = 0x01,
  SC_EXEC_SCSI_CMD = 0x02,
  SC_ABORT_SRB = 0x03,
};

enum : uint8_t {
  SS_PENDING = 0x00,
  SS_COMP = 0x01,
  SS_ABORTED = 0x02,
  SS_ERR = 0x04,
  SS_INVALID_HA = 0x81,
  SS_NO_DEVICE = 0x82,
  SS_INVALID_SRB = 0xE0,
  SS_OLD_MANAGER = 0xE1,
  SS_ILLEGAL_MODE = 0xE2,
  SS_NO_ASPI = 0xE3,
  SS_ASPI_IS_BUSY = 0xE5,
  SS_BUFFER_TO_BIG = 0xE6,
};

enum : uint8_t {
  SRB_DIR_NONE = 0x00,
  SRB_DIR_IN = 0x08,
  SRB_DIR_OUT = 0x10,
  SRB_EVENT_NOTIFY = 0x40,
};

// Host adapter status of a finished command: what the adapter, rather than
// the unit, made of it.
enum : uint8_t {
  HASTAT_COMMAND_TIMEOUT = 0x0B,  // the adapter timed out processing the request
};

// Target status byte of a finished command.
enum : uint8_t {
  STATUS_GOOD = 0x00,
  STATUS_CHKCOND = 0x02,
  STATUS_BUSY = 0x08,
};

// Completion notice of a synchronous request: the layer calls notify once the
// block's status is final. The transport embeds this in its completion event.
struct AspiCompletion {
  void (*notify)(AspiCompletion* self);
};

struct SRB_HAInquiry {
  uint8_t command;  // SC_HA_INQUIRY
  uint8_t status;
  uint8_t hostAdapter;
  uint8_t flags;
  uint32_t reserved;
  uint8_t adapterCount;
  uint8_t adapterTargetId;
  char managerId[16];
  char adapterId[16];
  uint8_t adapterUnique[16];  // [3]: maximum target count, 0 meaning "ask"
  uint8_t reserved2[200];
};

struct SRB_GDEVBlock {
  uint8_t command;  // SC_GET_DEV_TYPE
  uint8_t status;
  uint8_t hostAdapter;
  uint8_t flags;
  uint32_t reserved;
  uint8_t target;
  uint8_t lun;
  uint8_t deviceType;
  uint8_t reserved2;
};

struct SRB_ExecSCSICmd {
  uint8_t command;  // SC_EXEC_SCSI_CMD
  uint8_t status;
  uint8_t hostAdapter;
  uint8_t flags;  // SRB_DIR_* plus SRB_EVENT_NOTIFY for a synchronous request
  uint32_t reserved;
  uint8_t target;
  uint8_t lun;
  uint16_t reserved2;
  uint32_t bufferLength;
  uint8_t* buffer;
  uint8_t senseLength;  // 32
  uint8_t cdbLength;    // 6, 10 or 12
  uint8_t hostAdapterStatus;
  uint8_t targetStatus;
  AspiCompletion* completion;  // synchronous requests only
  uint8_t reserved3[20];
  uint8_t cdb[16];
  uint8_t sense[32];
};

struct SRB_Abort {
  uint8_t command;  // SC_ABORT_SRB
  uint8_t status;
  uint8_t hostAdapter;
  uint8_t flags;
  uint32_t reserved;
  void* toAbort;
};

// Entry points of a layer library. GetASPI32SupportInfo: bits 8 to 15 the
// status, bits 0 to 7 the host adapter count.
using GetASPI32SupportInfoFn = uint32_t (*)();
using SendASPI32CommandFn = uint32_t (*)(void* srb);
// Optional third export: what the layer is and, with no units, why.
using GetASPI32LayerDescriptionFn = const char* (*)();
// Optional fourth export: why the layer failed the last request to (host
// adapter, target) on its own account: answered SS_ASPI_IS_BUSY (another
// program holds the unit), or SS_ABORTED with HASTAT_COMMAND_TIMEOUT (the
// command outlived its time-out, and what the adapter or the layer did about
// it). The name is kept from when only busy refusals had a reason. Returns
// the text's length, 0 when there is no reason; the text and a terminator
// are copied when they fit in `size` bytes.
using GetASPI32BusyReasonFn = uint32_t (*)(uint8_t hostAdapter, uint8_t target, char* text,
                                           uint32_t size);

}  // extern "C"

namespace aspi {

// The copying half of GetASPI32BusyReason, shared by the layers.
inline uint32_t CopyReason(const std::string& reason, char* text, uint32_t size) {
  if (text && reason.size() < size)
    std::memcpy(text, reason.c_str(), reason.size() + 1);
  return static_cast<uint32_t>(reason.size());
}

}  // namespace aspi
