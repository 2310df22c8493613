/*
 * Looks up texts and per-model reader settings in a profile-format message file and fills
 * printf-style templates. MessageText gets the path from MessageFilePath, has LibraryMessageFile
 * lay the user's copy over that file, and reads the key through both. FormatTemplate walks a
 * template once, lets ParseConversion decide which conversions are acceptable, and renders those
 * with FormatInteger or FormatText. The chosen path is the only mutable state shared between
 * calls, and a mutex guards it.
 */
#include "engine/devlib/message_file.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "platform/dynamic_library.h"
#include "platform/user_folders.h"

namespace devlib {
namespace {

// Begins with a digit, so Reader accepts the stored line next time instead of writing it again.
constexpr char kReaderFallback[] = "0;0";

std::mutex pathMutex;
// Guarded by pathMutex; empty means that the default path applies.
std::string chosenPath;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number at the start of `text`; 0 when there is none or it does
// not fit the byte that keeps it.
std::uint8_t LeadingByte(std::string_view text) {
  // Wider than a byte so that 256 is seen as too large and gives 0 instead of wrapping. Parsing
  // stops at the first non-digit: "190;1" gives 190.
  unsigned value = 0;
  const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
  return parsed.ec == std::errc{} && value <= 0xFF ? static_cast<std::uint8_t>(value) : 0;
}

// One conversion of a template, as far as FormatTemplate accepts it.
struct Conversion {
  std::string flags;
  std::string width;
  std::string precision;
  bool hasPrecision = false;
  char kind = 0;
  std::size_t length = 0;  // characters from the "%" to the conversion letter
};

// Expects `text` to begin at the "%". A "*" is neither digit nor accepted letter, so "%*d" is
// refused and can't consume an extra argument.
bool ParseConversion(std::string_view text, Conversion& conversion) {
  std::size_t i = 1;
  while (i < text.size() && std::string_view("-+ #0").find(text[i]) != std::string_view::npos) {
    conversion.flags += text[i++];
  }
  while (i < text.size() && IsDigit(text[i])) {
    conversion.width += text[i++];
  }
  if (i < text.size() && text[i] == '.') {
    conversion.hasPrecision = true;
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      conversion.precision += text[i++];
    }
  }
  // Length modifiers say nothing here: every integer is formatted as long long.
  while (i < text.size() && (text[i] == 'h' || text[i] == 'l' || text[i] == 'L')) {
    ++i;
  }
  if (i >= text.size() || conversion.flags.size() > 5 || conversion.width.size() > 3 ||
      conversion.precision.size() > 3) {
    return false;
  }
  conversion.kind = text[i];
  conversion.length = i + 1;
  const std::string_view kind(&conversion.kind, 1);
  const bool textLike = kind == "c" || kind == "s";
  if (std::string_view("diouxXcs").find(kind) == std::string_view::npos) {
    return false;
  }
  // Flags and precisions whose meaning C leaves undefined for the conversion.
  const bool signedKind = kind == "d" || kind == "i";
  // For example "%-5s" and "%#x" pass, while "%05s" and "%#d" are refused.
  for (const char flag : conversion.flags) {
    if ((textLike && flag != '-') || (flag == '#' && (signedKind || kind == "u"))) {
      return false;
    }
  }
  return !(kind == "c" && conversion.hasPrecision);
}

// Rebuilds the format from the checked pieces, so "%05hd" becomes "%05lld" and 42 gives "00042".
// The c kind takes an int, hence its separate calls: the argument type must match the format.
std::string FormatInteger(const Conversion& conversion, long long value) {
  std::string format = "%" + conversion.flags + conversion.width;
  if (conversion.hasPrecision) {
    format += "." + conversion.precision;
  }
  if (conversion.kind != 'c') {
    format += "ll";
  }
  format += conversion.kind;
  std::string result;
  const int length = conversion.kind == 'c'
                         ? std::snprintf(nullptr, 0, format.c_str(), static_cast<int>(value))
                         : std::snprintf(nullptr, 0, format.c_str(), value);
  // Zero is a valid length: "%.0d" with the value 0 prints nothing.
  if (length <= 0) {
    return result;
  }
  result.resize(static_cast<std::size_t>(length) + 1);
  if (conversion.kind == 'c') {
    std::snprintf(result.data(), result.size(), format.c_str(), static_cast<int>(value));
  } else {
    std::snprintf(result.data(), result.size(), format.c_str(), value);
  }
  result.pop_back();
  return result;
}

// No digits give 0, so "%.s" cuts the text to nothing and a missing width adds no padding.
std::size_t Number(const std::string& digits) {
  std::size_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

std::string FormatText(const Conversion& conversion, std::string_view value) {
  std::string result(value);
  if (conversion.hasPrecision) {
    result.resize(std::min(result.size(), Number(conversion.precision)));
  }
  const std::size_t width = Number(conversion.width);
  if (result.size() < width) {
    const std::string padding(width - result.size(), ' ');
    // ParseConversion lets only "-" through for texts, so any flag here means left-aligned:
    // "%-6.3s" turns "abcdef" into "abc" and three blanks.
    result = conversion.flags.empty() ? padding + result : result + padding;
  }
  return result;
}

}  // namespace

MessageFile::MessageFile(std::string_view path) : file_(path, ".MSG") {}

std::string MessageFile::Text(std::string_view section, std::string_view key) const {
  return file_.GetString(section, key);
}

std::string MessageFile::SenseKeyText(std::uint8_t senseKey) const {
  char section[3];
  std::snprintf(section, sizeof section, "%02x", senseKey & 0x0F);
  return Text(section, kSenseKeyDefault);
}

ReaderEntry MessageFile::Reader(std::string_view vendorAndProduct) const {
  const std::string key = ReaderKey(vendorAndProduct);
  std::string value = file_.GetString(kReaderSection, key);
  // Only the first character is checked. The numbers are decimal, so "0xBE" passes, is not
  // rewritten, and reads as opcode 0.
  if (value.empty() || !IsDigit(value.front())) {
    value = kReaderFallback;
    file_.SetString(kReaderSection, key, value);
  }
  ReaderEntry entry;
  entry.readOpcode = LeadingByte(value);
  const std::size_t separator = value.find(';');
  if (separator != std::string::npos) {
    entry.byteSwap = LeadingByte(std::string_view(value).substr(separator + 1));
  }
  return entry;
}

std::string DefaultMessageFilePath() {
  static const char anchor = 0;
  return ProfilePath(kMessageFileName, ".MSG", platform::ModuleFilePath(&anchor));
}

void SetMessageFilePath(std::string path) {
  const std::lock_guard lock(pathMutex);
  chosenPath = std::move(path);
}

std::string MessageFilePath() {
  {
    const std::lock_guard lock(pathMutex);
    if (!chosenPath.empty()) {
      return chosenPath;
    }
  }
  return DefaultMessageFilePath();
}

ProfileFile LibraryMessageFile() {
  const ProfileFile shipped(MessageFilePath(), ".MSG");
  const std::string& path = shipped.path();
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path serves as the
  // name.
  return shipped.WithOverlay(platform::StateFilePath(path.substr(path.rfind('/') + 1)));
}

std::string MessageText(std::string_view section, std::string_view key) {
  return MessageFile(LibraryMessageFile()).Text(section, key);
}

std::string ReaderKey(std::string_view vendorAndProduct) {
  std::string text(vendorAndProduct.substr(0, vendorAndProduct.find('\0')));
  RemoveBlanks(text.data());
  // RemoveBlanks only moves the terminator forward; the string keeps its old size until it is cut
  // here.
  text.resize(std::char_traits<char>::length(text.c_str()));
  return EscapeProfileName(text);
}

void RemoveBlanks(char* text) {
  if (text == nullptr) {
    return;
  }
  // `out` never gets ahead of `in`, so no character is overwritten before it is read.
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (*in != ' ') {
      *out++ = *in;
    }
  }
  *out = '\0';
}

std::string FormatTemplate(std::string_view text, std::initializer_list<TemplateArg> args) {
  std::string result;
  auto next = args.begin();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      result += text[i];
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '%') {
      result += '%';
      ++i;
      continue;
    }
    Conversion conversion;
    if (!ParseConversion(text.substr(i), conversion)) {
      // Only the "%" is copied; the loop goes on right behind it, so in "%5%d" the later "%d" is
      // still filled.
      result += '%';
      continue;
    }
    const std::string_view written = text.substr(i, conversion.length);
    // One less than the length, because the loop's own increment steps past the conversion letter.
    i += conversion.length - 1;
    if (next == args.end()) {
      result += written;
      continue;
    }
    const bool wantsText = conversion.kind == 's';
    if (wantsText && std::holds_alternative<std::string_view>(*next)) {
      result += FormatText(conversion, std::get<std::string_view>(*next++));
    } else if (!wantsText && std::holds_alternative<long long>(*next)) {
      result += FormatInteger(conversion, std::get<long long>(*next++));
    } else {
      // The argument is not used up and waits for a conversion that suits it: "%s %d" with only
      // the integer 5 gives "%s 5".
      result += written;
    }
  }
  return result;
}

}  // namespace devlib
