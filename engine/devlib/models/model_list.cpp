/*
 * Expands the MODEL rows of the shared list into a constant table that pairs driver numbers and
 * names with functions that construct the classes, and hands it out as a span. NAME rows expand to
 * nothing, so numbers such as 6 to 8 have no entry here.
 */
#include "engine/devlib/models/model_list.h"

#include <iterator>

#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/devlib/models/dev_atapi_rom.h"
#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "engine/devlib/models/page5/page5_classes.h"
#include "engine/devlib/models/raw/raw_classes.h"
#include "engine/devlib/models/sony_cdu/sony_cdu.h"
#include "engine/devlib/models/yamaha/plextor_panasonic.h"
#include "engine/devlib/models/yamaha/yamaha.h"

namespace devlib {

namespace {

#define VELMORIA_MODEL_ENTRY(number, name, Class, family, descriptor) \
  ModelEntry{number, #name, #Class, #family, &MakeModel<Class>},
constexpr ModelEntry kEntries[] = {VELMORIA_MODELS(VELMORIA_MODEL_ENTRY, VELMORIA_NO_MODEL)};
#undef VELMORIA_MODEL_ENTRY

// A strict rise rules out duplicates as well as disorder, while gaps pass: 9 then 11 is accepted,
// 9 then 9 stops the build.
constexpr bool NumbersRise() {
  for (size_t i = 1; i < std::size(kEntries); ++i) {
    if (kEntries[i].driver <= kEntries[i - 1].driver)
      return false;
  }
  return true;
}
static_assert(NumbersRise(), "each model has a number of its own");

}  // namespace

std::span<const ModelEntry> Models() {
  return kEntries;
}

}  // namespace devlib
