// The texts of the pages: each is looked up by its language key with the
// English default in the current language pack. Texts from a pack are data:
// their placeholders are filled by FillText, which never treats them as a
// format string.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tesmond::pages {

std::string UiText(const char* key, const char* fallback);

using TextArg = std::variant<int64_t, std::string>;

// Fills the printf conversions of text in order: %d, %i and %u (with flags,
// width and precision) take a number, %s a text; %% is a percent sign. A
// conversion without an argument, or of another kind, stays as written.
std::string FillText(const std::string& text, const std::vector<TextArg>& args);

}  // namespace tesmond::pages
