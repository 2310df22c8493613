// The write-path entries of the driver descriptors that work through the
// device library's recorder interface: speed and simulation and the track
// set-up through the configuration record, the block writer, the cache
// flush, fixation, and the disc-at-once preparation and end. The entries
// themselves are declared with the other descriptor entries in drv_cwtools.h.
#pragma once

#include <cstdint>

#include "engine/drivers/driver_handle.h"
#include "zelk/idisc.h"

namespace drivers {

// A block write still running after this long has failed.
inline constexpr uint32_t kBlockWriteTimeoutSeconds = 150;
// A block write that took longer than this is reported, so slow units show
// in the client's log.
inline constexpr uint64_t kSlowBlockWriteSeconds = 3;
// What CloseSession gives the unit to become ready after fixation.
inline constexpr uint32_t kAfterFixationReadyMs = 1000;

// Whether the track is the last one of its session; false when it has no
// session.
bool IsLastTrackOfSession(zelk::ITrack& track);

// Whether a configuration command succeeded; a failure is reported where it
// happened, with the unit's error text.
bool ConfigAccepted(DriverHandle* handle, uint16_t status, int line, const char* file);

// A unit command of the write path that failed (fixation, cache flush, the
// track command, the end of a disc-at-once write): where it was, the unit's
// error text, and the error the user sees, whether or not the entry's result
// also shows it.
void ReportUnconsultedFailure(DriverHandle* handle, int line, const char* file);

}  // namespace drivers
