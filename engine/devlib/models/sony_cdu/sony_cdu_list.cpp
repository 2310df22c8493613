/*
 * Ties each of the three Sony recorder classes to its model number, its name and its maker
 * function, and hands the table out as one span.
 */
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/sony_cdu/sony_cdu.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "sony_cdu";

constexpr ModelEntry kEntries[] = {
    {5, "Dev_SonyCDU920", kFamily, &MakeModel<Dev_SonyCDU920>},
    {15, "Dev_SonyCDU926", kFamily, &MakeModel<Dev_SonyCDU926>},
    {32, "Dev_Sony948S", kFamily, &MakeModel<Dev_Sony948S>},
};

}  // namespace

std::span<const ModelEntry> SonyCduModels() {
  return kEntries;
}

}  // namespace devlib
