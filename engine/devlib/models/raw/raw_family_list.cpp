/*
 * Lists the ten raw disc-at-once models in a constant table, each with its number, class name,
 * family and factory, and hands the table out as a span.
 */
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/raw/raw_classes.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "raw";

// String and template argument must agree in each row. Dev_Mitsumi4802 has its own row and number
// although it builds on Dev_Mitsumi4801.
constexpr ModelEntry kEntries[] = {
    {73, "Dev_Phi_PRW1208", kFamily, &MakeModel<Dev_Phi_PRW1208>},
    {67, "Dev_Cyber_CW018", kFamily, &MakeModel<Dev_Cyber_CW018>},
    {62, "Dev_Waitec_Shuttle", kFamily, &MakeModel<Dev_Waitec_Shuttle>},
    {54, "Dev_IDE_4x4x32", kFamily, &MakeModel<Dev_IDE_4x4x32>},
    {53, "Dev_Phi_PRW404", kFamily, &MakeModel<Dev_Phi_PRW404>},
    {37, "Dev_Philips3600", kFamily, &MakeModel<Dev_Philips3600>},
    {35, "Dev_HP3200", kFamily, &MakeModel<Dev_HP3200>},
    {51, "Dev_Mitsumi4804USB", kFamily, &MakeModel<Dev_Mitsumi4804USB>},
    {41, "Dev_Mitsumi4801", kFamily, &MakeModel<Dev_Mitsumi4801>},
    {55, "Dev_Mitsumi4802", kFamily, &MakeModel<Dev_Mitsumi4802>},
};

}  // namespace

std::span<const ModelEntry> RawFamilyModels() {
  return kEntries;
}

}  // namespace devlib
