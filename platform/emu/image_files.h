// The files beside a disc image: the medium state, read back in the next run
// so a written disc is still written, and the .cue sheet that cue/bin tools
// read together with the .bin of the sector store.
#pragma once

#include <optional>
#include <string>

#include "platform/emu/medium.h"

namespace emu {

bool SaveMediumState(const Medium& medium, const std::string& path);
std::optional<Medium> LoadMediumState(const std::string& path);

// FILE, TRACK and INDEX 00/01 lines; times count from the start of the .bin.
bool WriteCueSheet(const Medium& medium, const std::string& cuePath, const std::string& binName);

}  // namespace emu
