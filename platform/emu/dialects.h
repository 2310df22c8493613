// The command dialects a unit can speak, by name. Every unit answers with the
// MMC core; a vendor family's module is listed here with the name a unit
// description gives it, and goes in front of the core.
#pragma once

#include <memory>
#include <string_view>

#include "platform/emu/dialect.h"

namespace emu {

struct DialectEntry {
  std::string_view name;
  // Null for the plain MMC core, which every unit has anyway.
  std::unique_ptr<Dialect> (*make)();
};

const DialectEntry* FindDialect(std::string_view name);

}  // namespace emu
