#include "platform/emu/dialects.h"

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
    {"atapi-cue", &MakeAtapiCueDialect},
    {"ricoh-mp6200a", &MakeRicohMp6200aDialect},
    {"page5-scsi", &MakePage5ScsiDialect},
    {"sony-cdu", &MakeSonyCduDialect},
    {"subcode-area", &MakeSubcodeAreaDialect},
    {"ecommand", &MakeECommandDialect},
    {"yamaha-scsi", &MakeYamahaScsiDialect},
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
