#include "engine/messages/message_format.h"

#include <cstdio>
#include <optional>

namespace zelk {
namespace {

constexpr std::string_view kFlags = "-+ #0";
constexpr std::string_view kSignedConversions = "dic";
constexpr std::string_view kUnsignedConversions = "ouxX";
constexpr size_t kMaxDigits = 3;

size_t SkipDigits(std::string_view s, size_t pos) {
  const size_t start = pos;
  while (pos < s.size() && pos - start <= kMaxDigits && s[pos] >= '0' && s[pos] <= '9')
    ++pos;
  return pos;
}

// Formats value with directive ("%02x") when directive is a plain integer conversion:
// flags, a width and a precision of at most three digits each, and one of
// d i o u x X c. Anything else (strings, pointers, %n, length modifiers,
// huge widths) could read or write memory that is not there, so it is refused.
std::optional<std::string> FormatInteger(std::string_view directive, uint32_t value) {
  size_t pos = 1;
  while (pos < directive.size() && kFlags.find(directive[pos]) != std::string_view::npos)
    ++pos;
  const size_t flags_end = pos;
  pos = SkipDigits(directive, pos);
  if (pos - flags_end > kMaxDigits)
    return std::nullopt;
  bool has_precision = false;
  if (pos < directive.size() && directive[pos] == '.') {
    has_precision = true;
    const size_t digits = ++pos;
    pos = SkipDigits(directive, pos);
    if (pos - digits > kMaxDigits)
      return std::nullopt;
  }
  if (pos + 1 != directive.size())
    return std::nullopt;
  const char conversion = directive[pos];
  const bool is_signed = kSignedConversions.find(conversion) != std::string_view::npos;
  if (!is_signed && kUnsignedConversions.find(conversion) == std::string_view::npos)
    return std::nullopt;
  // printf leaves '#', '0' and a precision undefined for a character.
  if (conversion == 'c' &&
      (has_precision ||
       directive.substr(1, flags_end - 1).find_first_of("#0") != std::string_view::npos))
    return std::nullopt;

  const std::string format(directive);
  char buf[1100];
  const int n = is_signed ? std::snprintf(buf, sizeof buf, format.c_str(), static_cast<int>(value))
                          : std::snprintf(buf, sizeof buf, format.c_str(), value);
  if (n < 0 || static_cast<size_t>(n) >= sizeof buf)
    return std::nullopt;
  return std::string(buf, static_cast<size_t>(n));
}

bool IsPlaceholderName(std::string_view name) {
  return name.size() >= 4 && name.front() == '%' && name[1] == '_' && name.back() == '%';
}

std::string FillOne(std::string_view text, std::string_view key, uint32_t value) {
  std::string out;
  size_t done = 0;
  for (;;) {
    const size_t at = text.find(key, done);
    if (at == std::string_view::npos)
      break;
    const size_t percent = at == done ? std::string_view::npos : text.rfind('%', at - 1);
    if (percent == std::string_view::npos || percent < done)
      break;
    const size_t end = at + key.size();
    const std::string_view directive = text.substr(percent, text.find('_', percent) - percent);
    out.append(text.substr(done, percent - done));
    if (std::optional<std::string> formatted = FormatInteger(directive, value))
      out += *formatted;
    else
      out.append(text.substr(percent, end - percent));
    done = end;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

std::string FillPlaceholders(std::string_view text, IValueBag* params) {
  std::string result(text);
  if (!params)
    return result;
  for (int32_t i = 0; i < params->GetCount(); ++i) {
    IString* name = params->GetName(i);
    if (!name)
      continue;
    const std::string_view full(name->GetText(), name->GetLength());
    if (!IsPlaceholderName(full))
      continue;
    result = FillOne(result, full.substr(1), static_cast<uint32_t>(params->GetValue(i)));
  }
  return result;
}

}  // namespace zelk
