#include "wizard/ui_text.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <string>

#include "wizard/lang/language_pack_list.h"

namespace tesmond {

std::string UiText(const char* key, const char* fallback) {
  return LangText(key, fallback);
}

namespace {

constexpr size_t kMostDigits = 3;

// One conversion as printf reads it, from the '%' to its conversion letter.
struct Conversion {
  std::string_view flags;
  bool hasPrecision = false;
  char letter = '\0';
  size_t length = 0;  // the whole conversion, '%' and letter included
};

// The digits at `at`, at most kMostDigits of them; false when there are more.
bool SkipDigits(std::string_view text, size_t& at) {
  size_t count = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    ++at;
    ++count;
  }
  return count <= kMostDigits;
}

// The conversion that starts with the '%' at `start`; its letter is '\0' when
// its width or precision is too long or the text ends first.
Conversion Read(std::string_view text, size_t start) {
  Conversion c;
  size_t at = start + 1;
  while (at < text.size() && std::string_view("-+ 0#").find(text[at]) != std::string_view::npos)
    ++at;
  c.flags = text.substr(start + 1, at - start - 1);
  if (!SkipDigits(text, at))
    return c;
  if (at < text.size() && text[at] == '.') {
    c.hasPrecision = true;
    ++at;
    if (!SkipDigits(text, at))
      return c;
  }
  if (at < text.size()) {
    c.letter = text[at];
    c.length = at + 1 - start;
  }
  return c;
}

bool Has(std::string_view flags, char flag) {
  return flags.find(flag) != std::string_view::npos;
}

// Only what printf defines for the letter: anything else is no conversion.
bool Defined(const Conversion& c) {
  if (std::string_view("diouxX").find(c.letter) != std::string_view::npos)
    return !Has(c.flags, '#') || std::string_view("oxX").find(c.letter) != std::string_view::npos;
  if (c.letter == 'c')
    return !Has(c.flags, '#') && !Has(c.flags, '0') && !c.hasPrecision;
  if (c.letter == 's')
    return !Has(c.flags, '#') && !Has(c.flags, '0');
  return false;
}

template <class... Value>
std::string Printed(const std::string& format, Value... value) {
  const int length = std::snprintf(nullptr, 0, format.c_str(), value...);
  if (length <= 0)
    return {};
  std::string out(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(out.data(), out.size(), format.c_str(), value...);
  out.resize(static_cast<size_t>(length));
  return out;
}

// The argument filled in, or nothing when it is of the other kind.
std::optional<std::string> Filled(const Conversion& c, std::string_view spec, const UiArg& arg) {
  const std::string head(spec.substr(0, spec.size() - 1));
  if (c.letter == 's') {
    if (const auto* text = std::get_if<std::string>(&arg))
      return Printed(head + "s", text->c_str());
    return std::nullopt;
  }
  const auto* number = std::get_if<int64_t>(&arg);
  if (number == nullptr)
    return std::nullopt;
  if (c.letter == 'c')
    return Printed(head + "c", static_cast<int>(*number));
  return Printed(head + "ll" + c.letter, static_cast<long long>(*number));
}

}  // namespace

std::string FormatUiText(std::string_view text, std::initializer_list<UiArg> args) {
  std::string out;
  const UiArg* next = args.begin();
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    const Conversion c = Read(text, i);
    std::optional<std::string> filled;
    if (c.letter != '\0' && Defined(c) && next != args.end())
      filled = Filled(c, text.substr(i, c.length), *next);
    if (!filled) {
      out += text[i++];
      continue;
    }
    out += *filled;
    ++next;
    i += c.length;
  }
  return out;
}

}  // namespace tesmond
