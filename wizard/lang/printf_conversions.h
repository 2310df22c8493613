// The printf conversions a text carries. Callers fill translated texts with
// printf-style formatting, so a translation may only be used when it asks
// for the very arguments its default text asks for: a pack is outside input,
// and "%s" where the caller passes a number would read memory that is not
// there.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tesmond {

struct Conversions {
  // One entry per argument a printf call would take, in order: the length
  // modifier and the kind ("d" signed, "u" unsigned, "c", "f", "s", "p",
  // "n"; "*" for a width or precision taken from the arguments). A
  // conversion that printf would not accept shows as "!" and its text. "%%"
  // takes nothing.
  std::vector<std::string> positional;
  // The engine's named placeholders ("%02x_TRACK%" gives "u_TRACK"), sorted:
  // they are filled by name, so their order is free.
  std::vector<std::string> named;

  bool operator==(const Conversions&) const = default;
};

Conversions PrintfConversions(std::string_view text);

// A translation may stand in for `defaultText`: both ask for the same
// arguments.
bool SameConversions(std::string_view text, std::string_view defaultText);

}  // namespace tesmond
