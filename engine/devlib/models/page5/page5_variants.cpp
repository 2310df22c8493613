// Which body each class of the family takes for each operation, and the
// speeds it offers when the unit's registry entry names none.
#include <algorithm>

#include "engine/devlib/models/page5/page5_models.h"

namespace devlib::page5 {
namespace {

constexpr int32_t kTo2[] = {1, 2, 0};
constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo8[] = {1, 2, 4, 6, 8, 0};
constexpr int32_t kTo12[] = {1, 2, 4, 6, 8, 10, 12, 0};
constexpr int32_t kTo16[] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 0};

using G = ConfigReadBody;
using S = ConfigWriteBody;
using T = SpeedTable;
using V = SpeedBody;
using A = AddressBody;
using W = TrackBody;
using P = WriteBody;
using C = FlushBody;
using X = FixationBody;
using D = PrepareBody;

constexpr Page5Model kModels[] = {
    // class, GetConfig, SetConfig, speed table, SetSpeed, FirstWriteAdress,
    // WriteTrack, Write_1, Flush, Fixation, PrepareDAO, page 2A divisor, fastest code,
    // erasing, speeds
    {"Dev_Generic_CRD_BP4", G::G1, S::S1, T::Generic, V::Shared, A::Plain, W::W1, P::P1, C::C1,
     X::X1, D::D1, 176, 0, true, kTo16},
    {"Dev_Toshiba_SDR1002", G::G2, S::S3, T::Standard, V::Base, A::Plain, W::W2, P::P2, C::C2,
     X::X2, D::D2, 177, 0, true, kTo4},
    {"Dev_Plextor_PX_W1210S", G::G1, S::S1, T::Standard, V::Shared, A::Plain, W::W1, P::P1, C::C1,
     X::X1, D::D1, 176, 12, true, kTo12},
    {"Dev_JVC2082", G::G3, S::S4, T::Standard, V::Base, A::Traced, W::W1Traced, P::P1, C::C1, X::X1,
     D::D1, 176, 0, false, kTo2},
    {"Dev_SanyoR800", G::G1, S::S2, T::Standard, V::Base, A::Less75, W::W1, P::P1, C::C1, X::X1,
     D::D1, 176, 8, false, kTo8},
    {"Dev_HP9200", G::G4, S::S5, T::Standard, V::Base, A::Plain, W::W2, P::P3, C::C2, X::X2, D::D3,
     176, 0, true, kTo8},
    {"Dev_Panasonic7585", G::G2, S::S3, T::Standard, V::Base, A::Plain, W::W2, P::P4, C::C2, X::X2,
     D::D2, 176, 0, true, kTo8},
    {"Dev_Panasonic7582", G::G4, S::S5, T::Standard, V::Base, A::Plain, W::W2, P::P5, C::C2, X::X2,
     D::D2, 176, 0, false, kTo4},
};

}  // namespace

std::span<const Page5Model> Page5Models() {
  return kModels;
}

const Page5Model* FindPage5Model(std::string_view className) {
  const auto* found = std::find_if(std::begin(kModels), std::end(kModels),
                                   [&](const Page5Model& m) { return m.className == className; });
  return found == std::end(kModels) ? nullptr : found;
}

}  // namespace devlib::page5
