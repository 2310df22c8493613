#include "wizard/ui_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "wizard/lang/language_pack_list.h"

namespace tesmond {

std::string UiText(const char* key, const char* fallback) {
  return LangText(key, fallback);
}

namespace {

// Length of a placeholder's digits (at most three), or -1 when longer.
int Digits(std::string_view s, size_t at) {
  size_t n = 0;
  while (at + n < s.size() && std::isdigit(static_cast<unsigned char>(s[at + n])))
    ++n;
  return n <= 3 ? static_cast<int>(n) : -1;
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
    size_t j = i + 1;
    while (j < text.size() && std::string_view("-+ 0#").find(text[j]) != std::string_view::npos)
      ++j;
    int width = Digits(text, j);
    bool plain = width >= 0;
    j += static_cast<size_t>(std::max(width, 0));
    if (plain && j < text.size() && text[j] == '.') {
      const int precision = Digits(text, j + 1);
      plain = precision >= 0;
      j += 1 + static_cast<size_t>(std::max(precision, 0));
    }
    const char conv = j < text.size() ? text[j] : '\0';
    const bool integer = std::string_view("diouxXc").find(conv) != std::string_view::npos;
    const bool isText = conv == 's';
    if (!plain || conv == '\0' || (!integer && !isText) || next == args.end() ||
        (integer && !std::holds_alternative<int64_t>(*next)) ||
        (isText && !std::holds_alternative<std::string>(*next))) {
      out += text[i++];
      continue;
    }
    const std::string spec(text.substr(i, j - i));
    if (isText) {
      const std::string& s = std::get<std::string>(*next);
      std::vector<char> buf(s.size() + 2048);
      std::snprintf(buf.data(), buf.size(), (spec + "s").c_str(), s.c_str());
      out += buf.data();
    } else {
      char buf[2048];
      const int64_t v = std::get<int64_t>(*next);
      if (conv == 'c')
        std::snprintf(buf, sizeof buf, (spec + "c").c_str(), static_cast<int>(v));
      else
        std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), static_cast<long long>(v));
      out += buf;
    }
    ++next;
    i = j + 1;
  }
  return out;
}

}  // namespace tesmond
