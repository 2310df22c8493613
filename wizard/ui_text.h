// The texts of the wizard's windows: each control, box and caption has a key
// in the language packs and an English default.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace tesmond {

// The current language pack's text for key, or the default.
std::string UiText(const char* key, const char* fallback);

using UiArg = std::variant<int64_t, std::string>;

// Fills a text's printf placeholders from args in order. Only plain integer
// conversions (flags, width and precision of at most three digits, then one
// of d i o u x X c) take an integer and %s takes a text; any other
// placeholder, or one whose argument is missing or of the other kind, stays
// as written, so a translated text can never make the wizard crash.
std::string FormatUiText(std::string_view text, std::initializer_list<UiArg> args);

}  // namespace tesmond
