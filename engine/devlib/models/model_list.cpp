#include "engine/devlib/models/model_list.h"

#include <array>

#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/devlib/models/dev_atapi_rom.h"
#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "engine/devlib/models/raw/raw_classes.h"
#include "engine/devlib/models/sony_cdu/sony_cdu.h"
#include "engine/devlib/models/yamaha/plextor_panasonic.h"
#include "engine/devlib/models/yamaha/yamaha.h"

namespace devlib {

VELMORIA_MODELS(VELMORIA_MODEL_DECLARATION, VELMORIA_NO_MODEL)

namespace {

constexpr bool MadeHere(std::string_view family) {
  return family != "ecommand" && family != "page5";
}

constexpr ModelCreator kCreators[] = {VELMORIA_MODELS(VELMORIA_MODEL_CREATOR, VELMORIA_NO_MODEL)};

#define VELMORIA_MODEL_ENTRY(number, name, Class, family, descriptor) \
  ModelEntry{number, #name, #Class, #family, nullptr},
constexpr ModelEntry kEntries[] = {VELMORIA_MODELS(VELMORIA_MODEL_ENTRY, VELMORIA_NO_MODEL)};
#undef VELMORIA_MODEL_ENTRY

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
  static const auto models = [] {
    std::array<ModelEntry, std::size(kEntries)> all{};
    const std::span<const ModelCreator> made[] = {kCreators, ECommandCreators(), Page5Creators()};
    for (size_t i = 0; i < all.size(); ++i) {
      all[i] = kEntries[i];
      for (const std::span<const ModelCreator> creators : made) {
        if (creators[i])
          all[i].create = creators[i];
      }
    }
    return all;
  }();
  return models;
}

}  // namespace devlib
