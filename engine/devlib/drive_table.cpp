/*
 * Turns what a unit says about itself, or a configured name, into a driver number.
 * InquiryVendorProduct cuts the raw answer down to the text form that DriverIdFromInquiry compares
 * with the table rows, and DriverIdFromName searches the list of names instead. Both searches
 * share one comparison, ignoring case and treating the end of a text as a NUL, and neither stops
 * at its first match. The functions keep no state, so the answer depends only on the text and on
 * the order of the rows.
 */
#include "engine/devlib/drive_table.h"

#include <algorithm>

#include "platform/ascii_case.h"

namespace devlib {
namespace {

// The standard inquiry answer has eight vendor characters followed by sixteen product characters,
// so the product begins at offset 8 of the joined text.
constexpr std::size_t kVendorProductLength = 24;
constexpr std::size_t kProductOffset = 8;

// Reading past the end yields NUL instead of touching memory outside the view, which lets compare
// lengths exceed either text.
constexpr char CharAt(std::string_view text, std::size_t i) {
  return i < text.size() ? text[i] : '\0';
}

// Case-blind comparison of at most `count` characters where the end of a text
// reads as its terminating NUL: a pattern that ends before `count` therefore
// matches only a field that ends at the same place.
constexpr bool EqualPrefixIgnoringCase(std::string_view field, std::string_view pattern,
                                       std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const char a = CharAt(field, i);
    const char b = CharAt(pattern, i);
    if (platform::FoldAsciiCase(a) != platform::FoldAsciiCase(b)) {
      return false;
    }
    // The characters have just compared equal, so both texts end here. Stopping now keeps
    // positions behind the end from counting.
    if (a == 0) {
      return true;
    }
  }
  return true;
}

// Without a NUL, find returns npos and substr keeps the whole text.
constexpr std::string_view UpToNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

}  // namespace

// The length compared is that of the value, so a shortened name matches every entry that begins
// with it, and the last of these decides: "YAMAHACDR4" fits the entries for 16 and 26 and gives
// 26. A value longer than an entry's name cannot match it, since the name's end reads as NUL. An
// empty value compares no characters and so takes the last entry.
int DriverIdFromName(std::string_view value) {
  value = UpToNul(value);
  int result = kEngineNoDriver;
  for (const DriverName& entry : DriverNames()) {
    if (EqualPrefixIgnoringCase(entry.name, value, value.size())) {
      result = entry.driver;
    }
  }
  return result;
}

// For "IMS     CDD522", the row "IMS" first sets 2, then the product row "CDD522" sets 22, and 22
// is returned because no later row matches. Breaking off at the first match would give 2.
int DriverIdFromInquiry(std::string_view vendorAndProduct) {
  const std::string_view whole = UpToNul(vendorAndProduct);
  // A text of eight characters or fewer has no product part. The empty view then fails every
  // product row that has a text to compare, and substr is not called with an offset beyond the
  // end.
  const std::string_view product =
      whole.size() > kProductOffset ? whole.substr(kProductOffset) : std::string_view{};
  int result = kEngineNoDriver;
  for (const InquiryRow& row : InquiryRows()) {
    const std::string_view field = row.field == InquiryField::kProduct ? product : whole;
    if (EqualPrefixIgnoringCase(field, row.text, row.compareLength)) {
      result = row.driver;
    }
  }
  return result;
}

// The span must cover only the bytes that the unit really sent. An answer of 36 bytes gives the 24
// characters at offsets 8 to 31, one of 20 bytes gives 12 characters, and one of 8 bytes or fewer
// gives an empty text.
std::string InquiryVendorProduct(std::span<const std::uint8_t> received) {
  constexpr std::size_t kFirst = 8;
  if (received.size() <= kFirst) {
    return {};
  }
  const std::size_t length = std::min(received.size() - kFirst, kVendorProductLength);
  std::string text(reinterpret_cast<const char*>(received.data() + kFirst), length);
  // The cut at the NUL comes before the trimming, so blanks that stood in front of the NUL are now
  // at the end and can be removed.
  text.resize(UpToNul(text).size());
  // The whole byte is compared, not just its low bits. Byte 0 exists here because answers of eight
  // bytes or fewer have already been turned away.
  const bool cdUnit = received[0] == 4 || received[0] == 5;
  if (cdUnit) {
    // For a text of blanks only, find_last_not_of returns npos, and adding 1 wraps to 0, which
    // leaves an empty text. Trimming matters to rows whose compare length exceeds their text,
    // since those match only where the field itself ends.
    text.resize(text.find_last_not_of(' ') + 1);
  }
  return text;
}

}  // namespace devlib
