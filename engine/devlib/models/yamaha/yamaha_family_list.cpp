/*
 * Holds the table that ties each model number and class name of this family to the function that
 * makes its object, and hands it out as a span.
 */
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/yamaha/plextor_panasonic.h"
#include "engine/devlib/models/yamaha/yamaha.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "yamaha";

constexpr ModelEntry kEntries[] = {
    {16, "Dev_Yamaha400", kFamily, &MakeModel<Dev_Yamaha400>},
    {19, "Dev_YamahaCDR200", kFamily, &MakeModel<Dev_YamahaCDR200>},
    {29, "Dev_YamahaCRW4260", kFamily, &MakeModel<Dev_YamahaCRW4260>},
    {40, "Dev_Yamaha4416", kFamily, &MakeModel<Dev_Yamaha4416>},
    {18, "Dev_RicohMP6200", kFamily, &MakeModel<Dev_RicohMP6200>},
    {50, "Dev_Plextor8220", kFamily, &MakeModel<Dev_Plextor8220>},
    {38, "Dev_Plextor412", kFamily, &MakeModel<Dev_Plextor412>},
    {33, "Dev_Panasonic7502", kFamily, &MakeModel<Dev_Panasonic7502>},
};

}  // namespace

// The span refers to a table with static storage, so callers may keep it for the life of the
// program without copying.
std::span<const ModelEntry> YamahaFamilyModels() {
  return kEntries;
}

}  // namespace devlib
