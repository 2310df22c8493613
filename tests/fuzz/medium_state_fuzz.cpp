// The emulated recorder's medium state file: whatever parses must describe a
// disc the unit can answer questions about without overflowing, and must
// write back to a text that parses to the same disc.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/emu/medium_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const auto medium = emu::ParseMediumState(text, &error);
  if (!medium) {
    if (error.empty())
      abort();
    return 0;
  }
  const std::string first = emu::MediumStateText(*medium);
  const auto again = emu::ParseMediumState(first, &error);
  if (!again || emu::MediumStateText(*again) != first)
    abort();
  // What a unit asks of the disc it loaded.
  (void)medium->status();
  (void)medium->nextWritable();
  (void)medium->lastWritten();
  for (const auto& session : medium->sessions)
    (void)medium->provisionalLeadOut(session);
  for (const auto& track : medium->tracks) {
    (void)medium->trackAt(track.end());
    (void)medium->anyWritten(track.pregap, track.length);
  }
  return 0;
}
