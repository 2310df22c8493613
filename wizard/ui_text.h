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

// Fills a text's printf conversions from args in order; texts from a pack are
// data and never reach printf as a format. %d, %i, %o, %u, %x, %X and %c take
// a number and %s a text, each with the flags, a width and a precision of at
// most three digits that printf defines for it (the alternate form only for
// %o, %x and %X, zero padding and a precision not for %c, zero padding not
// for %s); %% is a percent sign. Any other conversion, or one whose argument
// is missing or of the other kind, stays as written and takes no argument,
// so a translated text can never make the wizard crash.
std::string FormatUiText(std::string_view text, std::initializer_list<UiArg> args);

}  // namespace tesmond
