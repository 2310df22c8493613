// The Ricoh MP6200A's own disc-at-once beside the MMC core: buffer
// information (EEh) names the lead-in and lead-out it wants, a track list
// (EDh) of 20 bytes a track lays the session out, and WRITE(10), which
// carries no address on this unit, takes lead-in, first pregap, tracks and
// lead-out one after the other (the SCSI MP6200 sends WRITE(12), whose
// address must be where the unit stands); SYNCHRONIZE CACHE after the
// lead-out closes the session. Track-at-once, WRITE(10) writes at the next
// writable address.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeAtapiSpecialDialect();

}  // namespace emu
