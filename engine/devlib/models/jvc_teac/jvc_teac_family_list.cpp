/*
 * Lists the recorder classes of the JVC and TEAC family for the model list, pairing each number
 * and class name with the function that makes an object of that class.
 */
#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "jvc_teac";

constexpr ModelEntry kEntries[] = {
    {11, "Dev_JVC2010", kFamily, &MakeModel<Dev_JVC2010>},
    {17, "Dev_JVC2020", kFamily, &MakeModel<Dev_JVC2020>},
    {34, "Dev_JVC2042", kFamily, &MakeModel<Dev_JVC2042>},
    {12, "Dev_TEAC", kFamily, &MakeModel<Dev_TEAC>},
    {30, "Dev_TEAC55S", kFamily, &MakeModel<Dev_TEAC55S>},
    {39, "Dev_TEAC56S", kFamily, &MakeModel<Dev_TEAC56S>},
};

}  // namespace

std::span<const ModelEntry> AreaFamilyModels() {
  return kEntries;
}

}  // namespace devlib
