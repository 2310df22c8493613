#pragma once

// Disc-at-once by the Ricoh vendor track list (EDh), shared by the ATAPI
// MP6200A and the SCSI MP6200: a 20-byte record a track names where its
// data begins and ends, and the host writes the whole session itself, the
// lead-in and the first pregap before the tracks and the lead-out after
// them. The units count the blocks they are sent against the list.

#include <cstddef>
#include <cstdint>

#include "engine/devlib/cw_layout.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

inline constexpr size_t kTrackListRecord = 20;

// The records of the layout's tracks at `list` (cleared first); byte 2 of a
// record is `audioType` for an audio track and 04h for a data track. The
// list's length in bytes.
uint32_t BuildTrackList(const CwLayout& layout, uint8_t audioType, uint8_t* list);

// The list's disc type code for the layout's disc type.
uint8_t TrackListDiscType(uint16_t discType);

// Sends the layout's list (EDh) in a CDB of `cdbLength` bytes, 10 on the
// SCSI unit and 12 on the ATAPI one; false when the unit refuses it.
bool SendTrackList(ScsiDevice& unit, const CwLayout& layout, uint8_t audioType, uint8_t cdbLength);

// The lead-in of `leadInBlocks` before the first pregap, ten blocks a
// write, each block carrying its own time in bytes 12 to 14 (and a data
// sector's sync and mode byte for a data first track), then the first
// pregap a block a write. False at the first write that fails; the caller
// flushes the unit and keeps that write's error text.
bool WriteTrackListLeadIn(ScsiDevice& unit, int32_t leadInBlocks, uint16_t firstMode);

// The lead-out of `leadOutBlocks` silent blocks behind the last track, ten
// a write; false at the first write that fails.
bool WriteTrackListLeadOut(ScsiDevice& unit, const CwLayout& layout, int32_t leadOutBlocks);

}  // namespace devlib
