#include "platform/emu/dialects.h"

namespace emu {

namespace {

constexpr DialectEntry kDialects[] = {
    {"mmc", nullptr},
};

}  // namespace

const DialectEntry* FindDialect(std::string_view name) {
  for (const auto& entry : kDialects) {
    if (entry.name == name)
      return &entry;
  }
  return nullptr;
}

}  // namespace emu
