#include "engine/core/string_object.h"

#include <new>

namespace zelk {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

// One code point from the front of text; consumes at least one byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos++]);
  if (lead < 0x80)
    return lead;
  // Lead byte pattern, its payload bits, the continuation bytes that follow
  // and the smallest code point that needs this many (shorter is overlong).
  struct Form {
    unsigned char mask, pattern, payload;
    int extra;
    char32_t min;
  };
  static constexpr Form kForms[] = {
      {0xE0, 0xC0, 0x1F, 1, 0x80},
      {0xF0, 0xE0, 0x0F, 2, 0x800},
      {0xF8, 0xF0, 0x07, 3, 0x10000},
  };
  const Form* form = nullptr;
  for (const Form& f : kForms)
    if ((lead & f.mask) == f.pattern)
      form = &f;
  if (!form)
    return kReplacement;
  char32_t c = lead & form->payload;
  const int extra = form->extra;
  const char32_t min = form->min;
  for (int i = 0; i < extra; ++i) {
    if (pos >= text.size())
      return kReplacement;
    const auto next = static_cast<unsigned char>(text[pos]);
    if ((next & 0xC0) != 0x80)
      return kReplacement;
    c = (c << 6) | (next & 0x3F);
    ++pos;
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return kReplacement;
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();)
    AppendUtf16(out, DecodeUtf8(text, pos));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    char32_t c = u;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((char32_t{u} - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  return out;
}

// The copy the caller gives is kept byte for byte: a file name need not be
// well-formed, and must reach the file system as it came.
Ref<IString> MakeString(std::string_view text) {
  return adopt<IString>(new (std::nothrow) StringObject(std::string(text), Utf8ToUtf16(text)));
}

Ref<IString> MakeString(const char* text) {
  if (!text)
    return nullptr;
  return MakeString(std::string_view(text));
}

Ref<IString> MakeStringW(const char16_t* text) {
  if (!text)
    return nullptr;
  const std::u16string_view wide(text);
  return adopt<IString>(new (std::nothrow) StringObject(Utf16ToUtf8(wide), std::u16string(wide)));
}

}  // namespace zelk
