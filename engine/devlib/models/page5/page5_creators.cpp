/*
 * Builds a constant table of model creators from the shared model list and hands it out as a span
 * over static storage, which callers never own.
 */
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/page5/page5_classes.h"

namespace devlib {

VELMORIA_MODELS(VELMORIA_MODEL_DECLARATION, VELMORIA_NO_MODEL)

namespace {

constexpr bool MadeHere(std::string_view family) {
  return family == "page5";
}

constexpr ModelCreator kCreators[] = {VELMORIA_MODELS(VELMORIA_MODEL_CREATOR, VELMORIA_NO_MODEL)};

}  // namespace

std::span<const ModelCreator> Page5Creators() {
  return kCreators;
}

}  // namespace devlib
