/*
 * Pairs the number and name of four models with their MakeModel function pointers in a constant
 * table, which SpecialAtapiModels hands out as a view without copying.
 */
#include "engine/devlib/models/atapi_special/atapi_special.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "atapi_special";

constexpr ModelEntry kEntries[] = {
    {23, "Dev_Delta", kFamily, &MakeModel<Dev_Delta>},
    {25, "Dev_MMP3Ver8RW", kFamily, &MakeModel<Dev_MMP3Ver8RW>},
    {31, "Dev_SonyCDU928", kFamily, &MakeModel<Dev_SonyCDU928>},
    {28, "Dev_RicohMP6200A", kFamily, &MakeModel<Dev_RicohMP6200A>},
};

}  // namespace

std::span<const ModelEntry> SpecialAtapiModels() {
  return kEntries;
}

}  // namespace devlib
