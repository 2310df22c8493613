// What a drive says about itself and what an edited message file holds:
// identification, settings keys and template filling must stay in bounds
// whatever the bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drive_table.h"
#include "engine/devlib/message_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const std::string unit = devlib::InquiryVendorProduct(bytes);
  devlib::DriverIdFromInquiry(unit);
  devlib::DriverIdFromInquiry(text);
  devlib::DriverIdFromName(text);

  const std::string key = devlib::ReaderKey(text);
  if (key.find_first_of("=;[]\"'\n\r") != std::string::npos) {
    __builtin_trap();
  }

  for (std::size_t offset = 0; offset <= size + 4; offset += 3) {
    devlib::GetBE16At(bytes, offset);
    devlib::GetBE24At(bytes, offset);
    devlib::GetBE32At(bytes, offset);
  }

  // The first half is the template, the second a text argument.
  const std::string_view templ = text.substr(0, size / 2);
  const std::string_view argument = text.substr(size / 2);
  devlib::FormatTemplate(templ, {static_cast<long long>(size), argument, -1LL});
  devlib::FormatTemplate(templ, {});
  return 0;
}
