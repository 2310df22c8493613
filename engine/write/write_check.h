// Whether a planned disc can be written by one recorder with given settings:
// the session rules of track-at-once and disc-at-once, the recorder's
// disc-at-once ability, a usable data stream on every new track, and room on
// the medium. Every refusal is reported (operation CanBeWritten, phase
// Failed); the first one ends the check.
#pragma once

#include <cstdint>

#include "engine/drivers/driver_descriptor.h"
#include "zelk/idisc.h"
#include "zelk/ievents.h"
#include "zelk/write_settings.h"

namespace zelk {

// Flags of the check.
inline constexpr uint32_t kCheckReadStreams = 1;    // skip, reset and read every stream through
inline constexpr uint32_t kCheckStreamsAdvise = 2;  // with the above: stream faults only reported

// The recorder is its message source and its driver (the writer capabilities
// decide disc-at-once). A successful check leaves every new track's stream at
// its start.
bool CheckDiscCanBeWritten(IMessageSource* source, const drivers::DriverDescriptor& descriptor,
                           drivers::DriverHandle* handle, ICD* cd, const WriteSettings* settings,
                           uint32_t checkFlags);

}  // namespace zelk
