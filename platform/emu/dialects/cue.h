// The habits of the ATAPI cue-sheet recorders beside the MMC core: a first
// pregap the unit makes only when a WRITE without data asks for it, and a
// session it closes by itself after the last block of the cue sheet.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeCueDialect();

}  // namespace emu
