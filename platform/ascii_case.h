#pragma once

// Names in settings, profile files and inquiry data compare without regard to
// ASCII case, as the Windows originals of these files did; other bytes compare
// exactly.

#include <string_view>

namespace platform {

constexpr char FoldAsciiCase(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i]))
      return false;
  }
  return true;
}

}  // namespace platform
