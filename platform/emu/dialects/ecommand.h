// The vendor E-command units in front of the MMC core: write parameters in
// vendor mode pages (20h, 21h, 23h, 24h, 31h, 32h) at the places each model
// keeps them; E2h first writable address, E5h track record, E6h write track,
// E9h fixation (on the Panasonic unit track status, its E2h writing a track
// and E3h fixating), E7h tray; writes that carry no address, tracked by
// position, WRITE(6), and audio taken high byte first where the model's
// host sends it so (stored in the CD's own order). Disc-at-once is a track
// list (EDh) of 20 bytes a track after the lead-in and lead-out lengths the
// unit names (EEh), the host writing lead-in, first pregap, tracks and
// lead-out, or (the Yamaha CDR100) a cue sheet with BCD times (EAh) after
// which the unit makes lead-in and lead-out itself. A list of the wrong
// length, times that do not rise, or a write off position are refused and
// recorded as violations.
#pragma once

#include <memory>
#include <string_view>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeECommandDialect();

// Whether `name` names a unit of the family (UnitConfig::ecommandUnit).
bool IsECommandUnit(std::string_view name);

}  // namespace emu
