#include "engine/drivers/device_factory.h"

#include <algorithm>
#include <array>
#include <new>

#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/devlib/models/dev_atapi_rom.h"
#include "engine/devlib/models/model_list.h"

namespace drivers {
namespace {

constexpr int kNoDriver = -1;
// ATAPI host adapters report two targets; a SCSI bus has eight or more.
constexpr int16_t kMaxAtapiTargets = 4;

template <class Device>
std::unique_ptr<devlib::ScsiDevice> Create(zelk::AspiManager& manager) {
  return std::unique_ptr<devlib::ScsiDevice>(new (std::nothrow) Device(manager));
}

// The names of every number; the creators of the model classes come from
// their families' lists (kFamilies).
constexpr DeviceClassRow kRows[] = {
    {0, "", nullptr},
    {1, "Dev_Yamaha100", nullptr},
    {2, "Dev_IMS521", nullptr},
    {3, "Dev_Plasmon", nullptr},
    {4, "Dev_IMS521", nullptr},
    {5, "Dev_SonyCDU920", nullptr},
    {6, "", nullptr},
    {7, "", nullptr},
    {8, "", nullptr},
    {9, "Dev_HP4020", nullptr},
    {10, "", nullptr},
    {11, "Dev_JVC2010", nullptr},
    {12, "Dev_TEAC", nullptr},
    {13, "Dev_Panasonic", nullptr},
    {14, "Dev_HP6020", nullptr},
    {15, "Dev_SonyCDU926", nullptr},
    {16, "Dev_Yamaha400", nullptr},
    {17, "Dev_JVC2020", nullptr},
    {18, "Dev_RicohMP6200", nullptr},
    {19, "Dev_YamahaCDR200", nullptr},
    {20, "Dev_ATAPIROM", &Create<devlib::Dev_ATAPIROM>},
    {21, "Dev_ATAPIRecorder", &Create<devlib::Dev_ATAPIRecorder>},
    {22, "Dev_IMS522", nullptr},
    {23, "Dev_Delta", nullptr},
    {24, "Dev_RicohRO1420", nullptr},
    {25, "Dev_MMP3Ver8RW", nullptr},
    {26, "Dev_Yamaha401", nullptr},
    {27, "Dev_YamahaCRW4001", nullptr},
    {28, "Dev_RicohMP6200A", nullptr},
    {29, "Dev_YamahaCRW4260", nullptr},
    {30, "Dev_TEAC55S", nullptr},
    {31, "Dev_SonyCDU928", nullptr},
    {32, "Dev_Sony948S", nullptr},
    {33, "Dev_Panasonic7502", nullptr},
    {34, "Dev_JVC2042", nullptr},
    {35, "Dev_HP3200", nullptr},
    {36, "Dev_HP8100", nullptr},
    {37, "Dev_Philips3600", nullptr},
    {38, "Dev_Plextor412", nullptr},
    {39, "Dev_TEAC56S", nullptr},
    {40, "Dev_Yamaha4416", nullptr},
    {41, "Dev_Mitsumi4801", nullptr},
    {42, "Dev_SonyCRX100", nullptr},
    {43, "Dev_SanyoR800", nullptr},
    {44, "Dev_JVC2082", nullptr},
    {45, "Dev_Panasonic7582", nullptr},
    {46, "Dev_MP7040A", nullptr},
    {47, "Dev_Phi_Pca460", nullptr},
    {48, "Dev_HP9200", nullptr},
    {49, "Dev_SonyCRX140E", nullptr},
    {50, "Dev_Plextor8220", nullptr},
    {51, "Dev_Mitsumi4804USB", nullptr},
    {52, "Dev_LG8042B", nullptr},
    {53, "Dev_Phi_PRW404", nullptr},
    {54, "Dev_IDE_4x4x32", nullptr},
    {55, "Dev_Mitsumi4802", nullptr},
    {56, "Dev_Teac_CD_512EB", nullptr},
    {57, "Dev_Plextor_PX_W1210S", nullptr},
    {58, "Dev_YAMAHA_CRW2100E", nullptr},
    {59, "Dev_Panasonic7585", nullptr},
    {60, "Dev_Toshiba_SDR1002", nullptr},
    {61, "Dev_Waitec_WT3284", nullptr},
    {62, "Dev_Waitec_Shuttle", nullptr},
    {63, "Dev_SonyCRX160E", nullptr},
    {64, "Dev_Generic_CRD_BP1400P", nullptr},
    {65, "Dev_LiteOn_Ltr_12101B", nullptr},
    {66, "Dev_Samsung_SW408B", nullptr},
    {67, "Dev_Cyber_CW018", nullptr},
    {68, "Dev_TDK_CDRW161040X", nullptr},
    {69, "Dev_SonyCRX145E", nullptr},
    {70, "Dev_LG8120B", nullptr},
    {71, "Dev_Generic_CRD_BP4", nullptr},
    {72, "Dev_NEC_NR7500A", nullptr},
    {73, "Dev_Phi_PRW1208", nullptr},
};

constexpr bool RowsFollowTheNumbers() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (kRows[i].driver != static_cast<int16_t>(i))
      return false;
  }
  return true;
}
static_assert(RowsFollowTheNumbers(), "a driver number indexes its row");

using FamilyList = std::span<const devlib::ModelEntry> (*)();
constexpr FamilyList kFamilies[] = {
    &devlib::CueFamilyModels,      &devlib::SpecialAtapiModels, &devlib::RawFamilyModels,
    &devlib::Page5FamilyModels,    &devlib::SonyCduModels,      &devlib::AreaFamilyModels,
    &devlib::ECommandFamilyModels, &devlib::YamahaFamilyModels,
};

// kRows with the creators of every family filled in.
const std::array<DeviceClassRow, std::size(kRows)>& Rows() {
  static const auto rows = [] {
    std::array<DeviceClassRow, std::size(kRows)> all{};
    std::copy(std::begin(kRows), std::end(kRows), all.begin());
    for (FamilyList family : kFamilies) {
      for (const devlib::ModelEntry& model : family()) {
        DeviceClassRow& row = all[static_cast<size_t>(model.driver)];
        if (row.className == model.className)
          row.create = model.create;
      }
    }
    return all;
  }();
  return rows;
}

std::unique_ptr<devlib::ScsiDevice> CreateByHostAdapter(uint16_t hostAdapter, uint16_t target,
                                                        zelk::AspiManager& manager) {
  uint16_t maxTargets = 0;
  {
    zelk::AspiTransport probe(hostAdapter, target, 0);
    if (!probe.HostAdapterInquiry(maxTargets))
      maxTargets = 0;
  }
  if (static_cast<int16_t>(maxTargets) <= kMaxAtapiTargets)
    return Create<devlib::Dev_ATAPIRecorder>(manager);
  return Create<devlib::ScsiDevice>(manager);
}

}  // namespace

std::span<const DeviceClassRow> DeviceClassRows() {
  return Rows();
}

std::unique_ptr<devlib::ScsiDevice> CreateDeviceForDriver(int driver, uint16_t hostAdapter,
                                                          uint16_t target,
                                                          zelk::AspiManager& manager) {
  if (driver == kNoDriver)
    return nullptr;
  const auto& rows = Rows();
  if (driver >= 0 && static_cast<size_t>(driver) < rows.size() && rows[driver].create)
    return rows[driver].create(manager);
  return CreateByHostAdapter(hostAdapter, target, manager);
}

}  // namespace drivers
