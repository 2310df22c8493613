#pragma once

// Every recorder model as data, one row a model, in the order of the name
// list. The driver factory's rows, the name list that a unit's "Device"
// setting is looked up in, the identification rows' references and the
// choice of driver descriptor are all made from this one list, so a model is
// referred to by its name, never by its bare number.
//
// MODEL(number, name, class, family, descriptor): `name` is the model's
// driver name (the "Device" value that chooses it, and the name the
// identification rows use); `class` is made for the number; `family` is the
// folder under models/ that holds the class (atapi: the generic ATAPI classes
// in models/ itself); `descriptor` is the driver descriptor the engine writes
// the unit through (k<descriptor>Driver). MODEL rows go by rising number.
// NAME(number, name): a further name that chooses a number, listed where the
// name search meets it; the numbers that have only such names have no class
// of their own and get the fallback class.
//
// To add a model: one MODEL row here, its class in the family's class list
// and, for a family with a variant table, the class's row there.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string_view>

namespace zelk {
class AspiManager;
}

// clang-format off
#define VELMORIA_MODELS(MODEL, NAME)                                                   \
  MODEL(1, YAMAHACDR100, Dev_Yamaha100, ecommand, Cw)                                  \
  MODEL(2, IMS521, Dev_IMS521, ecommand, Cw)                                           \
  MODEL(3, PLASMON, Dev_Plasmon, ecommand, Cw)                                         \
  MODEL(4, KODAK225, Dev_IMS521, ecommand, Cw)                                         \
  MODEL(5, SONYCDU920, Dev_SonyCDU920, sony_cdu, Cw)                                   \
  NAME(6, PIONEER504)                                                                  \
  NAME(7, MITSUMI)                                                                     \
  NAME(8, RICOH)                                                                       \
  NAME(9, IMS2000)                                                                     \
  MODEL(9, HP4020, Dev_HP4020, ecommand, Cw)                                           \
  MODEL(11, JVC2010, Dev_JVC2010, jvc_teac, Cw)                                        \
  MODEL(12, TEAC, Dev_TEAC, jvc_teac, Cw)                                              \
  MODEL(13, PANASONIC, Dev_Panasonic, ecommand, Cw)                                    \
  MODEL(14, HP6020, Dev_HP6020, ecommand, Cw)                                          \
  MODEL(15, SONYCDU926, Dev_SonyCDU926, sony_cdu, Cw)                                  \
  MODEL(16, YAMAHACDR400, Dev_Yamaha400, yamaha, Cw)                                   \
  MODEL(17, JVC2020, Dev_JVC2020, jvc_teac, Cw)                                        \
  MODEL(18, RICOH_MP6200, Dev_RicohMP6200, yamaha, Cw)                                 \
  MODEL(19, YAMAHACDR200, Dev_YamahaCDR200, yamaha, Cw)                                \
  MODEL(20, ATAPIROM, Dev_ATAPIROM, atapi, Cw)                                         \
  MODEL(21, ATAPIRECORDER, Dev_ATAPIRecorder, atapi, Cw)                               \
  MODEL(22, IMS522, Dev_IMS522, ecommand, Cw)                                          \
  MODEL(23, DELTA, Dev_Delta, atapi_special, Cw)                                       \
  MODEL(24, RICOH_RO1420, Dev_RicohRO1420, ecommand, Cw)                               \
  MODEL(25, MMP3_VER8_RW, Dev_MMP3Ver8RW, atapi_special, Cw)                           \
  MODEL(26, YAMAHACDR401, Dev_Yamaha401, cue, Cw2)                                     \
  MODEL(27, YAMAHACRW4001, Dev_YamahaCRW4001, cue, Cw2)                                \
  MODEL(28, RICOH_MP6200A, Dev_RicohMP6200A, atapi_special, Cw2)                       \
  MODEL(29, YAMAHACRW4260, Dev_YamahaCRW4260, yamaha, Cw)                              \
  MODEL(30, TEAC55S, Dev_TEAC55S, jvc_teac, Cw)                                        \
  MODEL(31, SONYCDU928, Dev_SonyCDU928, atapi_special, Cw)                             \
  MODEL(32, SONYCDU948S, Dev_Sony948S, sony_cdu, Cw)                                   \
  MODEL(33, PANASONIC_7502, Dev_Panasonic7502, yamaha, Cw)                             \
  MODEL(34, JVC_2042, Dev_JVC2042, jvc_teac, Cw)                                       \
  MODEL(35, MMP3_VER8_DAO_RW, Dev_HP3200, raw, Cw)                                     \
  MODEL(36, HP8100, Dev_HP8100, cue, Cw)                                               \
  MODEL(37, PHILIPS3600, Dev_Philips3600, raw, Cw)                                     \
  MODEL(38, PLEXTOR412, Dev_Plextor412, yamaha, Cw)                                    \
  MODEL(39, TEAC56S, Dev_TEAC56S, jvc_teac, Cw)                                        \
  MODEL(40, YAMAHA4416, Dev_Yamaha4416, yamaha, Cw)                                    \
  MODEL(41, MITSUMICR4801TE, Dev_Mitsumi4801, raw, Cw)                                 \
  MODEL(42, SONYCRX100, Dev_SonyCRX100, cue, Cw)                                       \
  MODEL(43, SANYOR800, Dev_SanyoR800, page5, Cw)                                       \
  MODEL(44, JVC2082, Dev_JVC2082, page5, Cw)                                           \
  MODEL(45, PANASONIC_7582, Dev_Panasonic7582, page5, Cw2)                             \
  MODEL(46, RICOH_MP7040A, Dev_MP7040A, cue, Cw)                                       \
  MODEL(47, PHILIPS_PCA460RW, Dev_Phi_Pca460, cue, Cw2)                                \
  MODEL(48, HP9200, Dev_HP9200, page5, Cw2)                                            \
  MODEL(49, SONYCRX140E, Dev_SonyCRX140E, cue, Cw2)                                    \
  MODEL(50, PLEXTOR8220, Dev_Plextor8220, yamaha, Cw)                                  \
  MODEL(51, MITSUMI4804USB, Dev_Mitsumi4804USB, raw, Cw)                               \
  MODEL(52, LG8042B, Dev_LG8042B, cue, Cw2)                                            \
  MODEL(53, PHILIPS_PCRW404, Dev_Phi_PRW404, raw, Cw)                                  \
  MODEL(54, IDECDRW4X4X32, Dev_IDE_4x4x32, raw, Cw)                                    \
  MODEL(55, MITSUMICR4802TE, Dev_Mitsumi4802, raw, Cw)                                 \
  MODEL(56, TEAC_CD_512EB, Dev_Teac_CD_512EB, cue, MmcCw)                              \
  MODEL(57, PLEXTOR_PX_W1210S, Dev_Plextor_PX_W1210S, page5, Cw)                       \
  MODEL(58, YAMAHACRW2100E, Dev_YAMAHA_CRW2100E, cue, MmcCw2)                          \
  MODEL(59, PANASONIC_7585, Dev_Panasonic7585, page5, Cw)                              \
  MODEL(60, TOSHIBA_SDR1002, Dev_Toshiba_SDR1002, page5, Cw2)                          \
  MODEL(61, WAITEC_WT3284, Dev_Waitec_WT3284, cue, Cw2)                                \
  MODEL(62, WAITEC_SHUTTLE, Dev_Waitec_Shuttle, raw, Cw)                               \
  MODEL(63, SONYCRX160E, Dev_SonyCRX160E, cue, Cw2)                                    \
  MODEL(64, GENERIC_CRD_BP1400P, Dev_Generic_CRD_BP1400P, cue, Cw)                     \
  MODEL(65, LITEON_LTR_12101B, Dev_LiteOn_Ltr_12101B, cue, Cw)                         \
  MODEL(66, SAMSUNG_SW408B, Dev_Samsung_SW408B, cue, Cw)                               \
  MODEL(67, CYBER_CW018, Dev_Cyber_CW018, raw, Cw)                                     \
  MODEL(68, TDK_CDRW161040X, Dev_TDK_CDRW161040X, cue, Cw)                             \
  MODEL(69, SONYCRX145E, Dev_SonyCRX145E, cue, Cw2)                                    \
  MODEL(70, LG8120B, Dev_LG8120B, cue, Cw2)                                            \
  MODEL(71, GENERIC_CRD_BP4, Dev_Generic_CRD_BP4, page5, Cw)                           \
  MODEL(72, NEC_NR7500A, Dev_NEC_NR7500A, cue, Cw)                                     \
  MODEL(73, PHILIPS_PCRW1208, Dev_Phi_PRW1208, raw, Cw)
// clang-format on

// For the rows a use of the list leaves out.
#define VELMORIA_NO_MODEL(number, name)

namespace devlib {

// The driver number of each model, named as the model.
#define VELMORIA_MODEL_NUMBER(number, name, ...) name = number,
enum class Model : int16_t { VELMORIA_MODELS(VELMORIA_MODEL_NUMBER, VELMORIA_NO_MODEL) };
#undef VELMORIA_MODEL_NUMBER

// The highest driver number in the list.
#define VELMORIA_MODEL_NUMBER(number, ...) number,
inline constexpr int kLastDriverNumber =
    std::max({VELMORIA_MODELS(VELMORIA_MODEL_NUMBER, VELMORIA_MODEL_NUMBER)});
#undef VELMORIA_MODEL_NUMBER

class ScsiDevice;
using ModelCreator = std::unique_ptr<ScsiDevice> (*)(zelk::AspiManager& manager);

struct ModelEntry {
  int16_t driver;
  std::string_view name;
  std::string_view className;
  std::string_view family;
  ModelCreator create;
};

template <class Device>
std::unique_ptr<ScsiDevice> MakeModel(zelk::AspiManager& manager) {
  return std::unique_ptr<ScsiDevice>(new (std::nothrow) Device(manager));
}

// The MODEL rows of the list, in its order, with their creators.
std::span<const ModelEntry> Models();

// A model class that is its family's recorder with its own row of the
// family's variant table, found by the class's name with `find`; the class's
// own subclasses pass their row on.
#define VELMORIA_MODEL_CLASS(Name, Base, find)                                 \
  class Name : public Base {                                                   \
   public:                                                                     \
    explicit Name(zelk::AspiManager& manager) : Base(manager, *find(#Name)) {} \
                                                                               \
   protected:                                                                  \
    template <class Row>                                                       \
    Name(zelk::AspiManager& manager, const Row& row) : Base(manager, row) {}   \
  };

}  // namespace devlib
