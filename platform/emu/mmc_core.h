// The MMC core dialect: the commands every recorder of this kind shares.
#pragma once

#include <memory>

#include "platform/emu/dialect.h"

namespace emu {

std::unique_ptr<Dialect> MakeMmcCore();

}  // namespace emu
