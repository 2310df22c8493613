/*
 * Keeps a constant table tying a number and a class name to the function that makes the class, and
 * hands it out as a span. Dev_IMS521 stands under two numbers, 2 and 4, so a name alone does not
 * pick one row.
 */
#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "ecommand";

constexpr ModelEntry kEntries[] = {
    {3, "Dev_Plasmon", kFamily, &MakeModel<Dev_Plasmon>},
    {2, "Dev_IMS521", kFamily, &MakeModel<Dev_IMS521>},
    {4, "Dev_IMS521", kFamily, &MakeModel<Dev_IMS521>},
    {22, "Dev_IMS522", kFamily, &MakeModel<Dev_IMS522>},
    {14, "Dev_HP6020", kFamily, &MakeModel<Dev_HP6020>},
    {9, "Dev_HP4020", kFamily, &MakeModel<Dev_HP4020>},
    {24, "Dev_RicohRO1420", kFamily, &MakeModel<Dev_RicohRO1420>},
    {13, "Dev_Panasonic", kFamily, &MakeModel<Dev_Panasonic>},
    {1, "Dev_Yamaha100", kFamily, &MakeModel<Dev_Yamaha100>},
};

}  // namespace

std::span<const ModelEntry> ECommandFamilyModels() {
  return kEntries;
}

}  // namespace devlib
