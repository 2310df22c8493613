/*
 * Turns the dialect name in a unit description into a table entry, whose make function builds the
 * module that stands in front of the MMC core. Older spellings are translated to the present names
 * first, so both kinds of unit file work.
 */
#include "platform/emu/dialects.h"

#include <utility>

#include "platform/emu/dialects/atapi_special.h"
#include "platform/emu/dialects/cue.h"
#include "platform/emu/dialects/ecommand.h"
#include "platform/emu/dialects/jvc_teac.h"
#include "platform/emu/dialects/page5.h"
#include "platform/emu/dialects/sony_cdu.h"
#include "platform/emu/dialects/yamaha.h"

namespace emu {

namespace {

constexpr DialectEntry kDialects[] = {
    {"mmc", nullptr},
    {"cue", &MakeCueDialect},
    {"atapi-special", &MakeAtapiSpecialDialect},
    {"page5", &MakePage5Dialect},
    {"sony-cdu", &MakeSonyCduDialect},
    {"jvc-teac", &MakeJvcTeacDialect},
    {"ecommand", &MakeECommandDialect},
    {"yamaha", &MakeYamahaDialect},
};

// Unit files written before the dialects took their families' names.
constexpr std::pair<std::string_view, std::string_view> kOldNames[] = {
    {"atapi-cue", "cue"},         {"ricoh-mp6200a", "atapi-special"}, {"page5-scsi", "page5"},
    {"subcode-area", "jvc-teac"}, {"yamaha-scsi", "yamaha"},
};

}  // namespace

const DialectEntry* FindDialect(std::string_view name) {
  // At most one translation happens, since no present name is also an old one: "ricoh-mp6200a"
  // becomes "atapi-special" and stays so.
  for (const auto& [old, current] : kOldNames) {
    if (name == old)
      name = current;
  }
  for (const auto& entry : kDialects) {
    if (entry.name == name)
      return &entry;
  }
  // Null means an unknown name; "mmc" gives an entry whose make is null.
  return nullptr;
}

}  // namespace emu
