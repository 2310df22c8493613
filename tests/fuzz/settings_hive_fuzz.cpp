// The settings hive's text form: whatever can be read, from a whole text or
// a damaged one, must write back to a text that reads whole, to the same
// settings, and writes back identically.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/settings_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::SettingsHive hive;
  platform::SettingsHive::Parse(text, &hive);
  const std::string first = hive.Serialize();
  platform::SettingsHive again;
  if (!platform::SettingsHive::Parse(first, &again).ok())
    abort();
  if (again.Serialize() != first)
    abort();
  return 0;
}
