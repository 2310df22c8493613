/*
 * Expands VELMORIA_MODELS twice, to declare the models and to fill one constant table of creators,
 * which ECommandCreators hands out as a span without copying.
 */
#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

VELMORIA_MODELS(VELMORIA_MODEL_DECLARATION, VELMORIA_NO_MODEL)

namespace {

constexpr bool MadeHere(std::string_view family) {
  return family == "ecommand";
}

constexpr ModelCreator kCreators[] = {VELMORIA_MODELS(VELMORIA_MODEL_CREATOR, VELMORIA_NO_MODEL)};

}  // namespace

std::span<const ModelCreator> ECommandCreators() {
  return kCreators;
}

}  // namespace devlib
