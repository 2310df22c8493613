/*
 * Cuts fields out of text and reads numbers and switches from them. Trim() and Words() return
 * views into the caller's text, which must outlive them.
 */
#include "platform/emu/text_fields.h"

#include <charconv>

namespace emu {

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos)
    return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// Splits at blanks and tabs only, so a line's trailing carriage return stays in the last word
// unless Trim() ran first.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < s.size()) {
    const auto start = s.find_first_not_of(" \t", pos);
    if (start == std::string_view::npos)
      break;
    auto end = s.find_first_of(" \t", start);
    if (end == std::string_view::npos)
      end = s.size();
    words.push_back(s.substr(start, end - start));
    pos = end;
  }
  return words;
}

std::optional<int64_t> ParseInt(std::string_view s, int base) {
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, base);
  // The whole text must be a number: "-5" passes, while "12k", "+5" and "0x1F", even in base 16,
  // do not.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty())
    return std::nullopt;
  return value;
}

std::optional<bool> ParseYesNo(std::string_view s) {
  if (s == "yes" || s == "1" || s == "true")
    return true;
  if (s == "no" || s == "0" || s == "false")
    return false;
  return std::nullopt;
}

}  // namespace emu
