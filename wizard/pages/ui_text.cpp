/*
 * Looks up texts by key and fills their printf-like placeholders from typed arguments. The
 * arguments are used in order, and a placeholder that does not fit the next one stays in the text
 * as written, so a faulty text cannot make snprintf read an argument of the wrong type.
 */
#include "wizard/pages/ui_text.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "wizard/lang/language_pack_list.h"

namespace tesmond::pages {

std::string UiText(const char* key, const char* fallback) {
  return LangText(key, fallback);
}

std::string FillText(const std::string& text, const std::vector<TextArg>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // Flags, a width and a precision of a few digits, then the conversion;
    // the alternate-form flag means nothing to a number and is not taken.
    size_t j = i + 1;
    // strchr also finds the terminating zero of its set, hence the separate test for a zero
    // character.
    while (j < text.size() && std::strchr("-+ 0", text[j]) && text[j] != '\0')
      ++j;
    size_t digits = 0;
    // At most three digits are taken, which keeps a width or precision to 999.
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && digits < 3)
      ++j, ++digits;
    if (j < text.size() && text[j] == '.') {
      ++j;
      digits = 0;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])) && digits < 3)
        ++j, ++digits;
    }
    const char conversion = j < text.size() ? text[j] : '\0';
    const std::string conversionText = text.substr(i, j - i);
    const bool number = conversion == 'd' || conversion == 'i' || conversion == 'u';
    if (next < args.size() && number && std::holds_alternative<int64_t>(args[next])) {
      // The value is passed as long long, so "lld" replaces the text's own conversion: "%02d" with
      // 7 is formatted by "%02lld" to "07".
      const std::string format = conversionText + "lld";
      const long long value = std::get<int64_t>(args[next++]);
      // The first call only measures; the buffer then gets one character more for the terminating
      // zero, which resize drops.
      const int length = std::snprintf(nullptr, 0, format.c_str(), value);
      if (length > 0) {
        std::string number(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(number.data(), number.size(), format.c_str(), value);
        number.resize(static_cast<size_t>(length));
        out += number;
      }
      i = j;
    } else if (next < args.size() && conversion == 's' &&
               std::holds_alternative<std::string>(args[next])) {
      // Flags, width and precision are skipped for a string.
      out += std::get<std::string>(args[next++]);
      i = j;
    } else {
      // Only the percent sign is copied here; the characters after it follow as plain text, and
      // the argument waits for the next placeholder.
      out += '%';
    }
  }
  return out;
}

}  // namespace tesmond::pages
