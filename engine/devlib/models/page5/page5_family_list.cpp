/*
 * Lists the family's eight models in a constant table, each with its number, class name, family
 * and factory, and hands the table out as a span.
 */
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/page5/page5_classes.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "page5";

// The string and the template argument of a row must name the same class, as nothing here ties
// them together. The numbers are not in order, so a search cannot rely on sorting.
constexpr ModelEntry kEntries[] = {
    {71, "Dev_Generic_CRD_BP4", kFamily, &MakeModel<Dev_Generic_CRD_BP4>},
    {60, "Dev_Toshiba_SDR1002", kFamily, &MakeModel<Dev_Toshiba_SDR1002>},
    {57, "Dev_Plextor_PX_W1210S", kFamily, &MakeModel<Dev_Plextor_PX_W1210S>},
    {44, "Dev_JVC2082", kFamily, &MakeModel<Dev_JVC2082>},
    {43, "Dev_SanyoR800", kFamily, &MakeModel<Dev_SanyoR800>},
    {48, "Dev_HP9200", kFamily, &MakeModel<Dev_HP9200>},
    {59, "Dev_Panasonic7585", kFamily, &MakeModel<Dev_Panasonic7585>},
    {45, "Dev_Panasonic7582", kFamily, &MakeModel<Dev_Panasonic7582>},
};

}  // namespace

std::span<const ModelEntry> Page5FamilyModels() {
  return kEntries;
}

}  // namespace devlib
