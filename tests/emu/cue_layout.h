// Cue sheets for the session-at-once tests, built entry by entry.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/emu/bytes.h"

namespace emu_test {

struct CueEntry {
  uint8_t ctlAdr;
  uint8_t tno;
  uint8_t index;
  uint8_t dataForm;
  int32_t lba;
};

// Each entry becomes eight bytes: the four fields as given, a zero, then binary minute, second and
// frame. MSF runs 150 frames ahead of the LBA, so -150 encodes as 00:00:00.
inline std::vector<uint8_t> BuildCue(const std::vector<CueEntry>& entries) {
  std::vector<uint8_t> cue;
  for (const auto& e : entries) {
    const emu::Msf t = emu::LbaToMsf(e.lba);
    cue.insert(cue.end(), {e.ctlAdr, e.tno, e.index, e.dataForm, 0, static_cast<uint8_t>(t.minute),
                           static_cast<uint8_t>(t.second), static_cast<uint8_t>(t.frame)});
  }
  return cue;
}

}  // namespace emu_test
