// The habits of the SCSI recorders that take page 05 in MODE SELECT(10)
// beside the MMC core: a next writable address some units report late.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakePage5Dialect();

}  // namespace emu
