// One hive of the settings store in memory, and its text form: the style of a
// registry export, one "[Key\Path]" section per key followed by its values,
// "Name"="text" or "Name"=dword:0000000a, "@" for the unnamed value.
//
// Names compare without regard to ASCII case and keep every other byte,
// blanks included; the first spelling of a name is the one kept. In the text,
// a key name writes "%", "\", "[", "]", "/", "\"", "=", control bytes and
// bytes that are not UTF-8 as %HH, and a quoted name or text writes "\\",
// "\"" and the same bytes as \xHH, so that no name can reach another key or
// another line.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct SettingsStatus {
  enum Code {
    kOk,
    kNotFound,
    kWrongType,
    kInvalidName,
    kMalformed,
    kIoError,
    // Written in another version of the format: whole, perhaps, but not
    // ours to rewrite.
    kOtherVersion,
  };
  Code code = kOk;
  std::string detail;

  bool ok() const { return code == kOk; }
  static SettingsStatus Ok() { return {}; }
};

struct SettingValue {
  enum class Type { kString, kDword };
  Type type = Type::kString;
  std::string text;
  uint32_t dword = 0;

  static SettingValue String(std::string_view text) {
    return {Type::kString, std::string(text), 0};
  }
  static SettingValue Dword(uint32_t value) { return {Type::kDword, {}, value}; }
  bool operator==(const SettingValue&) const = default;
};

struct NamedSetting {
  std::string name;
  SettingValue value;
  bool operator==(const NamedSetting&) const = default;
};

// A key below a hive's root: "Software\Velmoria\WriteOptions" splits at each
// backslash (empty parts dropped); Child adds one name taken whole, so text
// from a device cannot add levels of its own.
class KeyPath {
 public:
  KeyPath() = default;
  KeyPath(std::string_view backslash_path);  // NOLINT: implicit on purpose
  KeyPath(const char* backslash_path) : KeyPath(std::string_view(backslash_path)) {}
  KeyPath(const std::string& backslash_path) : KeyPath(std::string_view(backslash_path)) {}

  KeyPath Child(std::string_view name) const;
  const std::vector<std::string>& parts() const { return parts_; }
  bool is_root() const { return parts_.empty(); }
  // The parts joined with backslashes, for messages.
  std::string ToString() const;

 private:
  std::vector<std::string> parts_;
};

// Compares names without regard to ASCII case.
struct NameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

class SettingsHive {
 public:
  SettingsHive();
  ~SettingsHive();
  SettingsHive(SettingsHive&&) noexcept;
  SettingsHive& operator=(SettingsHive&&) noexcept;

  // Reads the text form. `out` gets every key and value that can be read,
  // even where other lines cannot: a line that cannot be read is left out
  // (with the values below a key line that cannot be read), and the status
  // is then kMalformed with the first such line and why. A file of another
  // version of the format is read as far as this one understands it, and
  // the status is kOtherVersion. A UTF-8 byte order mark at the start is
  // passed over.
  static SettingsStatus Parse(std::string_view text, SettingsHive* out);
  std::string Serialize() const;

  SettingsStatus GetValue(const KeyPath& key, std::string_view name, SettingValue* out) const;
  SettingsStatus KeyExists(const KeyPath& key) const;
  // Names of the direct subkeys, sorted without regard to case.
  SettingsStatus ListSubkeys(const KeyPath& key, std::vector<std::string>* out) const;
  // Values in the order they were first set.
  SettingsStatus ListValues(const KeyPath& key, std::vector<NamedSetting>* out) const;

  // Setting a value creates its key and the keys above it.
  SettingsStatus SetValue(const KeyPath& key, std::string_view name, const SettingValue& value);
  SettingsStatus CreateKey(const KeyPath& key);
  SettingsStatus DeleteValue(const KeyPath& key, std::string_view name);
  // Deletes the key with everything below it.
  SettingsStatus DeleteKey(const KeyPath& key);

 private:
  struct Key;
  const Key* Find(const KeyPath& key) const;
  Key* FindOrCreate(const std::vector<std::string>& parts);

  std::unique_ptr<Key> root_;
};

}  // namespace platform
