// Which disc a unit holds when it starts or after a scripted swap.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/emu/bytes.h"

namespace emu {

// Kept: the disc last written to the unit's image, else a blank 74-minute one.
enum class MediumKind : uint8_t { None, BlankCdr74, BlankCdr80, Saved, Kept };

struct MediumSpec {
  MediumKind kind = MediumKind::BlankCdr74;
  std::optional<Msf> leadIn;  // the ATIP lead-in start; a typical one when unset
  std::string savedImage;     // Saved: the image base whose state file to load
};

// "none", "cdr74", "cdr80", "kept", or "saved" with an optional ":<image base>".
std::optional<MediumSpec> ParseMediumSpec(std::string_view text);
// "mm:ss:ff"
std::optional<Msf> ParseMsf(std::string_view text);

}  // namespace emu
