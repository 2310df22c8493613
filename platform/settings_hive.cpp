/*
 * Keeps a tree of named keys holding string and dword values, and turns it into line-based text
 * and back. KeyPath names a place in the tree; Find walks to it from root_, FindOrCreate adds the
 * keys that are missing, and the lookups and edits build on these two. SetValue and CreateKey
 * check names before they touch the tree. Serialize escapes what the text form cannot carry and
 * Parse undoes those escapes, so a change to one side must be matched in the other. Names compare
 * without regard to ASCII case.
 */
#include "platform/settings_hive.h"

#include "platform/ascii_case.h"

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

namespace platform {

namespace {

constexpr std::string_view kHeader = "Velmoria Settings Version 1";
constexpr std::string_view kHeaderStem = "Velmoria Settings Version ";
// Editors that save UTF-8 may put one first; it carries nothing.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The limits of the registry that the settings stand in for.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Length of the well-formed UTF-8 sequence at text[i] of two or more bytes,
// or 0 when there is none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  // The lead byte narrows the second byte's range: after E0 and F0 this rules out overlong forms,
  // after ED the surrogates, and after F4 code points above U+10FFFF. C0 and C1 could only start
  // overlong forms, so they fail as leads. C3 A9 gives 2, while E0 80 80 gives 0.
  unsigned char low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0)
      low = 0xA0;
    if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0)
      low = 0x90;
    if (lead == 0xF4)
      high = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size())
    return 0;
  if (byte(i + 1) < low || byte(i + 1) > high)
    return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
      return 0;
  }
  return length;
}

// Copies text, writing each byte for which `plain` is false (and every byte
// that is not part of well-formed UTF-8) as prefix + two hex digits.
template <typename Plain>
void AppendEscaped(std::string* out, std::string_view text, std::string_view prefix, Plain plain) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      // A whole sequence is copied untouched; at a bad byte only that one byte is escaped, and the
      // next is judged afresh.
      if (const size_t n = Utf8SequenceLength(text, i)) {
        out->append(text.substr(i, n));
        i += n;
        continue;
      }
    } else if (c >= 0x20 && c != 0x7F && plain(static_cast<char>(c))) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // Reached by control characters, DEL, bytes outside UTF-8 and those that plain refuses: with
    // the prefix "%", a "[" becomes "%5b".
    out->append(prefix);
    out->push_back(kHex[c >> 4]);
    out->push_back(kHex[c & 15]);
    ++i;
  }
}

// Escapes the backslash because it separates parts and "%" because it starts an escape, so a name
// such as "a\b" is written "a%5cb" and reads back as one part.
void AppendKeyPart(std::string* out, std::string_view part) {
  AppendEscaped(out, part, "%", [](char c) {
    return c != '%' && c != '\\' && c != '[' && c != ']' && c != '/' && c != '"' && c != '=';
  });
}

void AppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  for (size_t start = 0; start < text.size();) {
    // Backslash and quote have short escapes of their own.
    const size_t special = text.find_first_of("\\\"", start);
    const size_t end = special == std::string_view::npos ? text.size() : special;
    AppendEscaped(out, text.substr(start, end - start), "\\x", [](char) { return true; });
    if (special == std::string_view::npos)
      break;
    out->push_back('\\');
    out->push_back(text[special]);
    start = special + 1;
  }
  out->push_back('"');
}

std::string HexDword(uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string digits(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4)
    digits[static_cast<size_t>(i)] = kHex[value & 15];
  return digits;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back()))
    text.remove_suffix(1);
  return text;
}

SettingsStatus Malformed(size_t line, const std::string& why) {
  return {SettingsStatus::kMalformed, "line " + std::to_string(line) + ": " + why};
}

SettingsStatus InvalidName(const std::string& why) {
  return {SettingsStatus::kInvalidName, why};
}

// Decodes a key section's inside; empty on a format error.
std::optional<std::vector<std::string>> ParseKeyPath(std::string_view inside, std::string* why) {
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < inside.size(); ++i) {
    const char c = inside[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\\') {
      // A separator opens a new part, and an empty one is caught by the check below, so a leading,
      // doubled or trailing backslash is an error.
      parts.emplace_back();
    } else if (c == '%') {
      // Both digits must lie inside the brackets, and low is looked at only after high proved
      // valid, so nothing past the end is read. "%5c" gives 5 * 16 + 12 = 92, a backslash that
      // belongs to the name and does not split it.
      const int high = i + 2 < inside.size() ? HexDigit(inside[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(inside[i + 2]) : -1;
      if (low < 0) {
        *why = "bad %-escape in a key name";
        return std::nullopt;
      }
      parts.back().push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else if (c == '[' || c == ']' || (u < 0x20 && c != '\t') || u == 0x7F) {
      *why = "a key name holds a character that must be escaped";
      return std::nullopt;
    } else {
      parts.back().push_back(c);
    }
  }
  // Lengths are checked after decoding, so an escape counts as one byte.
  for (const std::string& part : parts) {
    if (part.empty()) {
      *why = "empty key name";
      return std::nullopt;
    }
    if (part.size() > kMaxKeyName) {
      *why = "key name longer than 255 bytes";
      return std::nullopt;
    }
  }
  return parts;
}

// Reads a quoted text at text[*pos] (which holds the opening quote) and moves
// *pos past the closing quote.
std::optional<std::string> ParseQuoted(std::string_view text, size_t* pos, std::string* why) {
  // Escapes are a backslash before a backslash or quote, and \x with exactly two hex digits: \x41
  // gives "A". *pos moves only on success, and the result may hold any byte, zero included.
  std::string result;
  size_t i = *pos + 1;
  while (i < text.size()) {
    const char c = text[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"') {
      *pos = i + 1;
      return result;
    }
    if (c == '\\') {
      if (i + 1 >= text.size())
        break;
      const char next = text[i + 1];
      if (next == '\\' || next == '"') {
        result.push_back(next);
        i += 2;
        continue;
      }
      if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
          HexDigit(text[i + 3]) >= 0) {
        result.push_back(static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3])));
        i += 4;
        continue;
      }
      *why = "bad escape in a quoted text";
      return std::nullopt;
    }
    if ((u < 0x20 && c != '\t') || u == 0x7F) {
      *why = "a quoted text holds a control character that must be escaped";
      return std::nullopt;
    }
    result.push_back(c);
    ++i;
  }
  *why = "unterminated quoted text";
  return std::nullopt;
}

// 1 to 8 hex digits.
std::optional<uint32_t> ParseHexDword(std::string_view digits) {
  // Eight digits fill 32 bits exactly, so the number cannot overflow: "1a" gives 1 * 16 + 10 = 26.
  if (digits.empty() || digits.size() > 8)
    return std::nullopt;
  uint32_t number = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0)
      return std::nullopt;
    number = number * 16 + static_cast<uint32_t>(digit);
  }
  return number;
}

// Reads one value line, `"Name"="text"`, `"Name"=dword:1a` or `@=...`.
bool ParseValueLine(std::string_view line, NamedSetting* out, std::string* why) {
  // The caller passes a trimmed, non-empty line and a fresh setting: front() needs a character,
  // and "@" leaves the name as it is, which must then be empty.
  size_t i = 0;
  if (line.front() == '@') {
    i = 1;
  } else if (line.front() == '"') {
    const auto parsed = ParseQuoted(line, &i, why);
    if (!parsed)
      return false;
    if (parsed->empty()) {
      *why = "an empty quoted value name (the unnamed value is @)";
      return false;
    }
    out->name = *parsed;
  } else {
    *why = "neither a key nor a value";
    return false;
  }
  if (out->name.size() > kMaxValueName) {
    *why = "value name longer than 16383 bytes";
    return false;
  }
  while (i < line.size() && IsBlank(line[i]))
    ++i;
  if (i >= line.size() || line[i] != '=') {
    *why = "= missing after the value name";
    return false;
  }
  ++i;
  while (i < line.size() && IsBlank(line[i]))
    ++i;
  const std::string_view data = line.substr(i);
  if (!data.empty() && data.front() == '"') {
    size_t j = i;
    const auto parsed = ParseQuoted(line, &j, why);
    if (!parsed)
      return false;
    if (!TrimBlanks(line.substr(j)).empty()) {
      *why = "text after the closing quote";
      return false;
    }
    out->value = SettingValue::String(*parsed);
    return true;
  }
  if (data.substr(0, 6) == "dword:") {
    const auto number = ParseHexDword(data.substr(6));
    if (!number) {
      *why = "a dword needs 1 to 8 hex digits";
      return false;
    }
    out->value = SettingValue::Dword(*number);
    return true;
  }
  *why = "unknown kind of value";
  return false;
}

}  // namespace

// Values keep the order they were first set in; an index by folded name
// finds one without a walk through all of them, so a key with many values
// reads in time linear in their number. Subkeys are torn down one level at a
// time rather than by recursion, so a key nested thousands of levels deep
// cannot exhaust the stack.
struct SettingsHive::Key {
  // Must fold exactly as FoldedEqual does: names that compare equal have to hash alike, or "Name"
  // and "NAME" could become two entries.
  struct FoldedHash {
    size_t operator()(std::string_view name) const {
      size_t hash = 14695981039346656037ull;
      for (char c : name)
        hash = (hash ^ static_cast<unsigned char>(FoldAsciiCase(c))) * 1099511628211ull;
      return hash;
    }
  };
  struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const {
      return EqualsIgnoringAsciiCase(a, b);
    }
  };

  // valueIndex maps each name to its position in values, so both must change together. Positions
  // stay right when values grows and moves its elements, which pointers would not.
  std::vector<NamedSetting> values;
  std::unordered_map<std::string, size_t, FoldedHash, FoldedEqual> valueIndex;
  std::map<std::string, std::unique_ptr<Key>, NameLess> subkeys;

  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    std::vector<std::unique_ptr<Key>> pending;
    // Moves the children out and clears the map, so a Key deleted from the list has no subkeys
    // left and its own destructor goes no deeper.
    const auto detach = [&pending](Key& key) {
      for (auto& [name, child] : key.subkeys)
        pending.push_back(std::move(child));
      key.subkeys.clear();
    };
    detach(*this);
    while (!pending.empty()) {
      std::unique_ptr<Key> key = std::move(pending.back());
      pending.pop_back();
      detach(*key);
    }
  }

  // The pointer is good until the next SetValue of a new name or DeleteValue, either of which can
  // move the elements.
  NamedSetting* FindValue(std::string_view name) {
    const auto it = valueIndex.find(std::string(name));
    return it == valueIndex.end() ? nullptr : &values[it->second];
  }

  // A name set twice keeps its first place and its last value.
  void SetValue(std::string_view name, const SettingValue& value) {
    if (NamedSetting* existing = FindValue(name)) {
      existing->value = value;
      return;
    }
    valueIndex.emplace(std::string(name), values.size());
    values.push_back({std::string(name), value});
  }

  bool DeleteValue(std::string_view name) {
    const auto it = valueIndex.find(std::string(name));
    if (it == valueIndex.end())
      return false;
    const size_t gone = it->second;
    valueIndex.erase(it);
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(gone));
    // Closes the gap in the index: after "b" is removed from a, b, c, "c" goes from position 2 to
    // 1. This visits the whole index, so a delete costs time in proportion to the number of
    // values.
    for (auto& [indexed, position] : valueIndex) {
      if (position > gone)
        --position;
    }
    return true;
  }
};

// Orders the subkey maps. Names that differ only in ASCII case are equivalent, so a key exists
// once whatever the spelling; bytes compare unsigned, which puts non-ASCII after ASCII, and a
// prefix comes before the longer name, "ab" before "abc".
bool NameLess::operator()(const std::string& a, const std::string& b) const {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(FoldAsciiCase(a[i]));
    const unsigned char y = static_cast<unsigned char>(FoldAsciiCase(b[i]));
    if (x != y)
      return x < y;
  }
  return a.size() < b.size();
}

// Drops empty parts, so "\A\\B\" gives A and B, and an empty path or one of backslashes alone has
// no parts and leads to the root.
KeyPath::KeyPath(std::string_view backslash_path) {
  size_t start = 0;
  while (start <= backslash_path.size()) {
    size_t end = backslash_path.find('\\', start);
    if (end == std::string_view::npos)
      end = backslash_path.size();
    if (end > start)
      parts_.emplace_back(backslash_path.substr(start, end - start));
    start = end + 1;
  }
}

KeyPath KeyPath::Child(std::string_view name) const {
  KeyPath child = *this;
  // The name is taken as one part, not split at backslashes, so it can hold one; nor is it checked
  // here, which is left to CheckKeyPath.
  child.parts_.emplace_back(name);
  return child;
}

std::string KeyPath::ToString() const {
  std::string text;
  for (const std::string& part : parts_) {
    if (!text.empty())
      text += '\\';
    text += part;
  }
  return text;
}

// Defined here because creating, moving and deleting root_ need the full definition of Key.
SettingsHive::SettingsHive() : root_(std::make_unique<Key>()) {}
SettingsHive::~SettingsHive() = default;
SettingsHive::SettingsHive(SettingsHive&&) noexcept = default;
SettingsHive& SettingsHive::operator=(SettingsHive&&) noexcept = default;

const SettingsHive::Key* SettingsHive::Find(const KeyPath& key) const {
  const Key* node = root_.get();
  for (const std::string& part : key.parts()) {
    const auto it = node->subkeys.find(part);
    if (it == node->subkeys.end())
      return nullptr;
    node = it->second.get();
  }
  return node;
}

SettingsHive::Key* SettingsHive::FindOrCreate(const std::vector<std::string>& parts) {
  Key* node = root_.get();
  for (const std::string& part : parts) {
    // operator[] adds an empty slot for a new name, filled at once because the tree walks expect
    // no null children. An existing key keeps its first spelling, and missing keys on the way are
    // created too.
    auto& slot = node->subkeys[part];
    if (!slot)
      slot = std::make_unique<Key>();
    node = slot.get();
  }
  return node;
}

namespace {

SettingsStatus CheckKeyPath(const KeyPath& key, bool allow_root) {
  // Values on the root would be lost in the text form, as Serialize starts with the root's
  // subkeys.
  if (key.is_root() && !allow_root)
    return InvalidName("a value or key needs a key path below the hive's root");
  // The same limits as in ParseKeyPath, so a key accepted here is not turned down when the text is
  // read back.
  for (const std::string& part : key.parts()) {
    if (part.empty())
      return InvalidName("empty key name");
    if (part.size() > kMaxKeyName)
      return InvalidName("key name longer than 255 bytes");
  }
  return SettingsStatus::Ok();
}

SettingsStatus CheckValueName(std::string_view name) {
  if (name.size() > kMaxValueName)
    return InvalidName("value name longer than 16383 bytes");
  return SettingsStatus::Ok();
}

SettingsStatus NotFound(const std::string& what) {
  return {SettingsStatus::kNotFound, what};
}

}  // namespace

SettingsStatus SettingsHive::GetValue(const KeyPath& key, std::string_view name,
                                      SettingValue* out) const {
  // The cast is there because FindValue is not const; nothing is changed. On a missing key or
  // value *out keeps what it had.
  Key* node = const_cast<Key*>(Find(key));
  if (!node)
    return NotFound("no key " + key.ToString());
  if (const NamedSetting* value = node->FindValue(name)) {
    *out = value->value;
    return SettingsStatus::Ok();
  }
  return NotFound("no value \"" + std::string(name) + "\" in " + key.ToString());
}

SettingsStatus SettingsHive::KeyExists(const KeyPath& key) const {
  return Find(key) ? SettingsStatus::Ok() : NotFound("no key " + key.ToString());
}

SettingsStatus SettingsHive::ListSubkeys(const KeyPath& key, std::vector<std::string>* out) const {
  // Cleared before the lookup, so a missing key leaves an empty list. Names come in NameLess
  // order, not in order of creation.
  out->clear();
  const Key* node = Find(key);
  if (!node)
    return NotFound("no key " + key.ToString());
  for (const auto& [name, child] : node->subkeys)
    out->push_back(name);
  return SettingsStatus::Ok();
}

SettingsStatus SettingsHive::ListValues(const KeyPath& key, std::vector<NamedSetting>* out) const {
  out->clear();
  const Key* node = Find(key);
  if (!node)
    return NotFound("no key " + key.ToString());
  *out = node->values;
  return SettingsStatus::Ok();
}

SettingsStatus SettingsHive::SetValue(const KeyPath& key, std::string_view name,
                                      const SettingValue& value) {
  if (auto status = CheckKeyPath(key, false); !status.ok())
    return status;
  if (auto status = CheckValueName(name); !status.ok())
    return status;
  // Only after both checks, so a refused name leaves no new keys behind.
  Key* node = FindOrCreate(key.parts());
  node->SetValue(name, value);
  return SettingsStatus::Ok();
}

SettingsStatus SettingsHive::CreateKey(const KeyPath& key) {
  if (auto status = CheckKeyPath(key, false); !status.ok())
    return status;
  FindOrCreate(key.parts());
  return SettingsStatus::Ok();
}

SettingsStatus SettingsHive::DeleteValue(const KeyPath& key, std::string_view name) {
  const Key* found = Find(key);
  if (!found)
    return NotFound("no key " + key.ToString());
  if (const_cast<Key*>(found)->DeleteValue(name))
    return SettingsStatus::Ok();
  return NotFound("no value \"" + std::string(name) + "\" in " + key.ToString());
}

SettingsStatus SettingsHive::DeleteKey(const KeyPath& key) {
  if (key.is_root())
    return InvalidName("the hive's root cannot be deleted");
  // Subkeys are owned by their parent's map, so the parent is looked up: for "A\B\C" that is
  // "A\B", and erasing "C" there deletes everything below it as well.
  KeyPath parent;
  for (size_t i = 0; i + 1 < key.parts().size(); ++i)
    parent = parent.Child(key.parts()[i]);
  Key* node = const_cast<Key*>(Find(parent));
  if (!node || node->subkeys.erase(key.parts().back()) == 0)
    return NotFound("no key " + key.ToString());
  return SettingsStatus::Ok();
}

std::string SettingsHive::Serialize() const {
  std::string text(kHeader);
  text += "\n";
  // Depth first, parents before children, each key once with its full path.
  struct Frame {
    const Key* key;
    std::string path;
  };
  std::vector<Frame> stack;
  // Pushed in reverse so that the stack gives them back in order: with A and B, A is popped first,
  // and its own subkeys go on top of B. The explicit stack also keeps deep nesting off the call
  // stack.
  for (auto it = root_->subkeys.rbegin(); it != root_->subkeys.rend(); ++it) {
    std::string path;
    AppendKeyPart(&path, it->first);
    stack.push_back({it->second.get(), std::move(path)});
  }
  while (!stack.empty()) {
    Frame frame = std::move(stack.back());
    stack.pop_back();
    // Written for a key without values too, so that empty keys survive the round trip.
    text += "\n[" + frame.path + "]\n";
    for (const NamedSetting& value : frame.key->values) {
      if (value.name.empty())
        text += "@";
      else
        AppendQuoted(&text, value.name);
      text += "=";
      if (value.value.type == SettingValue::Type::kDword)
        text += "dword:" + HexDword(value.value.dword);
      else
        AppendQuoted(&text, value.value.text);
      text += "\n";
    }
    const auto& subkeys = frame.key->subkeys;
    for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it) {
      std::string path = frame.path + "\\";
      AppendKeyPart(&path, it->first);
      stack.push_back({it->second.get(), std::move(path)});
    }
  }
  return text;
}

SettingsStatus SettingsHive::Parse(std::string_view text, SettingsHive* out) {
  SettingsHive hive;
  SettingsStatus first_fault;
  SettingsStatus other_version;
  const auto fault = [&first_fault](size_t line, const std::string& why) {
    // Later faults are dropped, but reading goes on with the next line.
    if (first_fault.ok())
      first_fault = Malformed(line, why);
  };
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark)
    text.remove_prefix(kByteOrderMark.size());
  Key* current = nullptr;
  // Values below a key line that could not be read belong to a key that
  // cannot be named; they are left out rather than given to the key above.
  bool under_unread_key = false;
  bool seen_content = false;
  size_t line_number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = TrimBlanks(line);
    if (line.empty() || line.front() == ';')
      continue;
    // The version line is looked for only on the first line that is neither blank nor a comment; a
    // text without it is still read, and another version is noted while reading continues.
    const bool first = !seen_content;
    seen_content = true;
    if (first && line.substr(0, kHeaderStem.size()) == kHeaderStem) {
      if (line != kHeader)
        other_version = {SettingsStatus::kOtherVersion, std::string(line)};
      continue;
    }
    std::string why;
    if (line.front() == '[') {
      std::optional<std::vector<std::string>> parts;
      if (line.back() != ']' || line.size() < 2)
        why = "key line without its closing ]";
      else
        parts = ParseKeyPath(line.substr(1, line.size() - 2), &why);
      // A key section that appears twice continues the same key, as FindOrCreate returns the
      // existing one. After a bad key line current is null, which sends the values below to the
      // fault branch.
      current = parts ? hive.FindOrCreate(*parts) : nullptr;
      under_unread_key = !parts;
      if (!parts)
        fault(line_number, why);
      continue;
    }
    if (!current) {
      fault(line_number, under_unread_key ? "a value of a key that could not be read"
                                          : "a value before the first key");
      continue;
    }
    NamedSetting setting;
    if (!ParseValueLine(line, &setting, &why)) {
      fault(line_number, why);
      continue;
    }
    current->SetValue(setting.name, setting.value);
  }
  *out = std::move(hive);
  // By now *out holds everything that could be read, even when a fault is returned; another
  // version is reported ahead of the first fault.
  return other_version.ok() ? first_fault : other_version;
}

}  // namespace platform
