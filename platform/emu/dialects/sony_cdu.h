// The Sony CDU recorders beside the MMC core. They keep their write
// parameters in two vendor pages (20h and 21h) that MODE SENSE(6) of all
// pages returns as one image of 152 bytes behind the block descriptor, with
// a read-only page 22h of the disc's room after them; MODE SELECT(6) takes
// the image back whole and refuses any change outside the fields the unit
// lets the host set. F5 opens a track (the unit makes its pregap), E1 sends
// blocks that carry no address and land where the unit stands, F0 closes
// the track and F1 fixates the session; D8 reads audio blocks. With the
// test-write bit set everything is simulated, and REZERO UNIT drops a
// simulated track. Audio arrives in the CD's own byte order.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeSonyCduDialect();

}  // namespace emu
