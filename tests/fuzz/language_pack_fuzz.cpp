// Feeds arbitrary bytes to the language pack reader as a whole file, and
// every text it takes to the printf check that decides whether a text may be
// used.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wizard/lang/language_pack.h"
#include "wizard/lang/printf_conversions.h"
#include "wizard/lang/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string valid = tesmond::ValidUtf8(raw);
  if (tesmond::ValidUtf8(valid) != valid)
    __builtin_trap();
  tesmond::SameConversions(raw, "%d minutes and %02d_SECONDS% seconds");

  tesmond::CLanguagePack pack;
  if (!pack.Load({data, size}))
    return 0;
  const std::string& name = pack.GetLanguageName();
  if (tesmond::ValidUtf8(name) != name)
    __builtin_trap();
  tesmond::SameConversions(name, "Could not read %s.");
  return 0;
}
