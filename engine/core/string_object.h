// The engine's immutable text object: UTF-8 narrow copy, UTF-16 wide copy.
#pragma once

#include <string>
#include <string_view>

#include "zelk/istring.h"
#include "zelk/object_impl.h"

namespace zelk {

class StringObject final : public Object<IString, kIdString> {
 public:
  StringObject(std::string text, std::u16string wide)
      : text_(std::move(text)), wide_(std::move(wide)) {}

  uint32_t GetLength() override { return static_cast<uint32_t>(text_.size()); }
  const char* GetText() override { return text_.c_str(); }
  const char16_t* GetTextW() override { return wide_.c_str(); }

 private:
  const std::string text_;
  const std::u16string wide_;
};

// Ill-formed sequences become U+FFFD in the converted text.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

Ref<IString> MakeString(std::string_view text);
// Null text gives null.
Ref<IString> MakeString(const char* text);
Ref<IString> MakeStringW(const char16_t* text);

}  // namespace zelk
