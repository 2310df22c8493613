/*
 * Reduces a text to the list of arguments its printf conversions take, so that two texts can be
 * compared. PrintfConversions goes from one percent sign to the next, reads flags, width,
 * precision, length modifier and conversion letter in that order, and files the result as
 * positional or named. Flags and digits leave no trace, since they take no argument: "%5d" and
 * "%-3d" both give "d".
 */
#include "wizard/lang/printf_conversions.h"

#include <algorithm>

namespace tesmond {
namespace {

constexpr std::string_view kFlags = "-+ #0'";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || IsDigit(c);
}

size_t SkipDigits(std::string_view s, size_t pos) {
  while (pos < s.size() && IsDigit(s[pos]))
    ++pos;
  return pos;
}

std::string_view LengthModifierAt(std::string_view s, size_t pos) {
  // The two-letter modifiers come first; otherwise "hh" would match as "h" and its second h would
  // be taken for the conversion letter.
  for (std::string_view m : {"hh", "ll", "h", "l", "L", "j", "z", "t", "q"}) {
    if (s.substr(pos, m.size()) == m)
      return m;
  }
  return {};
}

const char* KindOf(char conversion) {
  switch (conversion) {
    case 'd':
    case 'i':
      return "d";
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return "u";
    case 'c':
      return "c";
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return "f";
    case 's':
      return "s";
    case 'p':
      return "p";
    case 'n':
      return "n";
    default:
      return nullptr;
  }
}

// "_NAME%" right behind a conversion makes it one of the engine's named
// placeholders; returns the position after it, or 0.
size_t NamedPlaceholderEnd(std::string_view s, size_t pos) {
  if (pos >= s.size() || s[pos] != '_')
    return 0;
  size_t end = pos + 1;
  while (end < s.size() && IsNameChar(s[end]))
    ++end;
  // At least one name character and the closing percent sign are required; without them the
  // underscore is ordinary text.
  if (end == pos + 1 || end >= s.size() || s[end] != '%')
    return 0;
  return end + 1;
}

}  // namespace

Conversions PrintfConversions(std::string_view text) {
  Conversions out;
  size_t pos = 0;
  while ((pos = text.find('%', pos)) != std::string_view::npos) {
    const size_t start = pos++;
    if (pos < text.size() && text[pos] == '%') {
      // Steps over both signs, so that the second does not start a conversion.
      ++pos;
      continue;
    }
    std::vector<std::string> stars;
    bool valid = true;
    // A numbered argument ("%2$s") reorders the arguments; nothing here uses
    // them, so a text that does is refused.
    const size_t digitsEnd = SkipDigits(text, pos);
    if (digitsEnd > pos && digitsEnd < text.size() && text[digitsEnd] == '$')
      valid = false;
    while (pos < text.size() && kFlags.find(text[pos]) != std::string_view::npos)
      ++pos;
    if (pos < text.size() && text[pos] == '*') {
      stars.emplace_back("*");
      ++pos;
    } else {
      pos = SkipDigits(text, pos);
    }
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      if (pos < text.size() && text[pos] == '*') {
        stars.emplace_back("*");
        ++pos;
      } else {
        pos = SkipDigits(text, pos);
      }
    }
    const std::string_view length = LengthModifierAt(text, pos);
    pos += length.size();
    const char* kind = pos < text.size() ? KindOf(text[pos]) : nullptr;
    if (pos < text.size())
      ++pos;
    if (!kind || !valid) {
      // Keeps the raw text, so a malformed conversion matches only the same one in the other text:
      // "%y" gives "!%y".
      out.positional.push_back("!" + std::string(text.substr(start, pos - start)));
      continue;
    }
    if (const size_t end = NamedPlaceholderEnd(text, pos)) {
      std::string token(stars.size(), '*');
      token += std::string(length) + kind;
      // In "%02x_TRACK%" pos is 4 and end is 11, so 6 characters, "_TRACK", follow the "u".
      token.append(text.substr(pos, end - 1 - pos));
      out.named.push_back(std::move(token));
      pos = end;
      continue;
    }
    // Stars go first because printf takes width and precision before the value: "%*.*ld" gives
    // "*", "*", "ld".
    out.positional.insert(out.positional.end(), stars.begin(), stars.end());
    out.positional.push_back(std::string(length) + kind);
  }
  std::sort(out.named.begin(), out.named.end());
  return out;
}

bool SameConversions(std::string_view text, std::string_view defaultText) {
  // Positional order counts: "%s %d" does not match "%d %s".
  return PrintfConversions(text) == PrintfConversions(defaultText);
}

}  // namespace tesmond
