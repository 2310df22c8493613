// Units that are told their sub-code by the host (the JVC and TEAC SCSI
// recorders). Before blocks are written the host announces each area of the
// disc: B3 gives its first block and length, C2 with four bytes its P flag,
// CTL/ADR, track and index. WRITE(10) lands only inside announced areas, one
// block after the other; E1 ends a track (the unit fills what is left of its
// run-out); C2 with a longer list is the table of contents the host made,
// checked against what was announced and written; E3 closes the session
// with it. A table sent before any block of the session makes it
// disc-at-once: the unit closes the session when the host flushes after the
// table's lead-out is reached. Write settings live in vendor mode data
// (pages 21h test write, 22h data form, 31h speed) behind a SCSI-2 block
// descriptor; READ TOC with the control byte 80h answers the raw table in
// BCD; READ CAPACITY with it the last start of a lead-out the disc allows;
// READ TOC answers blank check until a session is closed. A unit of the
// family that writes through page 05 (writes_by_page05) leaves writing to
// the MMC core and keeps only page 31h and the reading commands.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeJvcTeacDialect();

}  // namespace emu
