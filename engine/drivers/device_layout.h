// The engine's session as the device library's disc-at-once writers take it:
// one layout entry per track, index 1 of the first track at block 0 and every
// later track behind a two-second pregap, exactly where the write process
// puts its blocks.
#pragma once

#include <string>

#include "engine/devlib/cw_layout.h"
#include "engine/drivers/driver_handle.h"
#include "zelk/idisc.h"

namespace drivers {

// Fills a fresh layout from the session's tracks and posts its table (the
// TOC dump) as a debug report. False when the session has no track, more
// than the layout holds, a track it cannot read, or when the layout fails
// its own gap check.
bool BuildCwLayout(DriverHandle* handle, zelk::ISession* session, devlib::CwLayout& layout);

// The table that BuildCwLayout posts: a header, one row per track (index in
// the session, start and end block, length, pregap, postgap) and the total
// length in frames.
std::string CwLayoutDump(const devlib::CwLayout& layout);

}  // namespace drivers
