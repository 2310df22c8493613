// The medium state file's text: what a written disc holds (ATIP lead-in,
// capacity, sessions, tracks, written ranges), read back in the next run. The
// file lies beside the image where anybody may edit it, so the reader takes
// nothing on trust: every number must lie where a real disc can put it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/emu/medium.h"

namespace emu {

// A state file larger than this is not one the emulator wrote.
inline constexpr size_t kMaxMediumStateBytes = 1 << 20;

std::string MediumStateText(const Medium& medium);
// The disc the text describes, or nothing with the line and the reason.
std::optional<Medium> ParseMediumState(std::string_view text, std::string* error);

}  // namespace emu
