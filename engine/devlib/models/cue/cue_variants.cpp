// Which body each class of the family takes for each operation, and the
// speeds it offers when the unit's registry entry names none.
#include <algorithm>

#include "engine/devlib/models/cue/cue_models.h"

namespace devlib::cue {
namespace {

// The row holds a bare pointer without a length, so the closing 0 is the only mark of where a
// speed list ends.
constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo8[] = {1, 2, 4, 6, 8, 0};
constexpr int32_t kTo10[] = {1, 2, 4, 6, 8, 10, 0};
constexpr int32_t kTo12[] = {1, 2, 4, 6, 8, 10, 12, 0};
constexpr int32_t kTo16[] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 0};

using S = SetConfigBody;
using B = WriteBody;
using W = TrackBody;
using F = FixationBody;
using P = PrepareBody;
using E = EndBody;
using T = TrayAnswer;
using X = EraseBodies;

// Some columns depend on each other. S5 makes SetConfig and WriteTrack start from the unit's page,
// while Fixation and PrepareDAO look for F5 and P5 themselves, so the two rows with S5 carry all
// three. P3 sends the remembered speed again, but only S3 records it; with another SetConfig body
// the initial factor 4 would go out. WriteTrack tests only for W2, which saves the pages.
constexpr CueModel kModels[] = {
    // class, SetConfig, Write_1, WriteTrack, Fixation, PrepareDAO, EndDAO, tray,
    // erasing, speeds
    {"Dev_NEC_NR7500A", S::S1, B::B1, W::W1, F::F1, P::P1, E::E1, T::Always, X::Both, kTo8},
    {"Dev_LG8120B", S::S1, B::B2, W::W1, F::F2, P::P2, E::E3, T::Always, X::Both, kTo12},
    {"Dev_TDK_CDRW161040X", S::S1, B::B1, W::W1, F::F1, P::P1, E::E1, T::Always, X::Both, kTo16},
    {"Dev_Samsung_SW408B", S::S1, B::B1, W::W1, F::Generic, P::P1, E::E1, T::Always, X::Both, kTo8},
    {"Dev_LiteOn_Ltr_12101B", S::S2, B::B1, W::W1, F::F1, P::P1, E::E1, T::Always, X::Both, kTo12},
    {"Dev_Generic_CRD_BP1400P", S::S1, B::B1, W::W1, F::F1, P::P1, E::E1, T::Always, X::Both,
     kTo16},
    {"Dev_Waitec_WT3284", S::S1, B::B2, W::W1, F::F2, P::P2, E::E2, T::Always, X::Both, kTo8},
    {"Dev_YAMAHA_CRW2100E", S::S1, B::B3, W::W1, F::F1, P::P1, E::E1, T::Always, X::Both, kTo16},
    {"Dev_Teac_CD_512EB", S::S1, B::B1, W::W1, F::F1, P::P1, E::E1, T::Always, X::Both, kTo12},
    {"Dev_LG8042B", S::S1, B::B2, W::W1, F::F2, P::P2, E::E3, T::Always, X::Both, kTo4},
    {"Dev_Phi_Pca460", S::S3, B::B4, W::W2, F::Generic, P::P3, E::E1, T::WriterT, X::Both, kTo4},
    {"Dev_HP8100", S::S1, B::B1, W::W1, F::F2, P::P4, E::E1, T::WriterT, X::Both, kTo4},
    {"Dev_Yamaha401", S::S5, B::B4, W::W3, F::F5, P::P5, E::E4, T::WriterT, X::None, kTo4},
    {"Dev_YamahaCRW4001", S::S5, B::B4, W::W3, F::F5, P::P5, E::E4, T::Always, X::DiscOnly, kTo4},
    {"Dev_MP7040A", S::S1, B::B1, W::W1, F::Generic, P::P1, E::E1, T::Always, X::Both, kTo4},
    {"Dev_SonyCRX160E", S::S1, B::B5, W::W1, F::F4, P::P4, E::E1, T::Always, X::Both, kTo12},
    {"Dev_SonyCRX145E", S::S1, B::B5, W::W1, F::F4, P::P4, E::E1, T::Always, X::Both, kTo10},
    {"Dev_SonyCRX140E", S::S4, B::B5, W::W1, F::F4, P::P4, E::E1, T::Always, X::Both, kTo8},
    {"Dev_SonyCRX100", S::S1, B::B1, W::W1, F::F4, P::P4, E::E1, T::Always, X::Both, kTo4},
};

}  // namespace

// The view refers to the constant table itself, so nothing is copied or freed.
std::span<const CueModel> CueModels() {
  return kModels;
}

// Compares whole names, case included: "Dev_Yamaha401" finds its row, "Dev_YAMAHA401" does not.
// The result points into kModels, which lets CueRecorder keep the address for its lifetime.
const CueModel* FindCueModel(std::string_view className) {
  const auto* found = std::find_if(std::begin(kModels), std::end(kModels),
                                   [&](const CueModel& m) { return m.className == className; });
  // The end position is no row and must not be read, hence the change to null.
  return found == std::end(kModels) ? nullptr : found;
}

}  // namespace devlib::cue
