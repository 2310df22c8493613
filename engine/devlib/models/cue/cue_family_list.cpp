/*
 * Lists the cue-sheet recorders for whoever looks up or creates a model: each entry joins a number
 * and a name to the MakeModel instance for that class. CueFamilyModels returns a view of the
 * constant table, so the entries stay valid for the whole run. The bodies a class uses are not
 * chosen here but in its kModels row.
 */
#include "engine/devlib/models/cue/cue_classes.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {
namespace {

constexpr std::string_view kFamily = "cue";

// The name string and the template argument are written separately and the compiler accepts a
// mismatch, so change both together. The numbers are unique but not sorted, so position says
// nothing about them.
constexpr ModelEntry kEntries[] = {
    {72, "Dev_NEC_NR7500A", kFamily, &MakeModel<Dev_NEC_NR7500A>},
    {70, "Dev_LG8120B", kFamily, &MakeModel<Dev_LG8120B>},
    {68, "Dev_TDK_CDRW161040X", kFamily, &MakeModel<Dev_TDK_CDRW161040X>},
    {66, "Dev_Samsung_SW408B", kFamily, &MakeModel<Dev_Samsung_SW408B>},
    {65, "Dev_LiteOn_Ltr_12101B", kFamily, &MakeModel<Dev_LiteOn_Ltr_12101B>},
    {64, "Dev_Generic_CRD_BP1400P", kFamily, &MakeModel<Dev_Generic_CRD_BP1400P>},
    {61, "Dev_Waitec_WT3284", kFamily, &MakeModel<Dev_Waitec_WT3284>},
    {58, "Dev_YAMAHA_CRW2100E", kFamily, &MakeModel<Dev_YAMAHA_CRW2100E>},
    {56, "Dev_Teac_CD_512EB", kFamily, &MakeModel<Dev_Teac_CD_512EB>},
    {52, "Dev_LG8042B", kFamily, &MakeModel<Dev_LG8042B>},
    {47, "Dev_Phi_Pca460", kFamily, &MakeModel<Dev_Phi_Pca460>},
    {36, "Dev_HP8100", kFamily, &MakeModel<Dev_HP8100>},
    {26, "Dev_Yamaha401", kFamily, &MakeModel<Dev_Yamaha401>},
    {27, "Dev_YamahaCRW4001", kFamily, &MakeModel<Dev_YamahaCRW4001>},
    {46, "Dev_MP7040A", kFamily, &MakeModel<Dev_MP7040A>},
    {63, "Dev_SonyCRX160E", kFamily, &MakeModel<Dev_SonyCRX160E>},
    {69, "Dev_SonyCRX145E", kFamily, &MakeModel<Dev_SonyCRX145E>},
    {49, "Dev_SonyCRX140E", kFamily, &MakeModel<Dev_SonyCRX140E>},
    {42, "Dev_SonyCRX100", kFamily, &MakeModel<Dev_SonyCRX100>},
};

}  // namespace

std::span<const ModelEntry> CueFamilyModels() {
  return kEntries;
}

}  // namespace devlib
