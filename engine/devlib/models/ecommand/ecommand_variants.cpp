// Which body each class of the family takes for each operation, and the
// speeds it offers.
#include <algorithm>

#include "engine/devlib/models/ecommand/ecommand_models.h"

namespace devlib::ecommand {
namespace {

// The closing 0 is the end mark. A row holds only a pointer to its list, so a list without it
// would be read past its end.
constexpr int32_t kTo1[] = {1, 0};
constexpr int32_t kTo2[] = {1, 2, 0};
constexpr int32_t kTo4[] = {1, 2, 4, 0};

using C = ConfigBody;
using R = CddaBody;
using S = SelectBody;
using T = TocBody;
using A = AddressBody;
using K = TrackBody;
using W = WriteBody;
using F = FlushBody;
using X = FixationBody;
using D = DaoBody;

// The values are matched to the struct by position, so their order must follow the members of
// ECommandModel. The seven flags stand side by side, and two of them swapped would still compile.
// In the Dev_HP6020 row the first is false and the second true: no E7 tray, but the tray can be
// loaded. A row with D::None makes SupportsDAO() answer false.
constexpr ECommandModel kModels[] = {
    // class, config, cdda, select, toc, address, track, write, flush, fixation, dao,
    // E7 tray, loads tray, free from capacity, IMS session start, registry speeds, pause
    // field, flag 67, maximum read speed, speeds
    {"Dev_Plasmon", C::Plasmon, R::Base, S::E5PlusTwo, T::Plasmon, A::P, K::P,  W::W10, F::F, X::P,
     D::None,       true,       true,    false,        false,      true, false, false,  -1,   kTo4},
    {"Dev_IMS521", C::Ims521, R::Ims, S::E5Clearing, T::Ims, A::I, K::I,  W::Ims, F::Ims, X::P,
     D::None,      true,      true,   false,         true,   true, false, false,  0,      kTo1},
    {"Dev_IMS522", C::Ims522, R::Ims, S::E5Clearing, T::Ims, A::I,  K::I,  W::Ims, F::Ims, X::P,
     D::Ed,        true,      true,   false,         true,   false, false, false,  -1,     kTo2},
    {"Dev_HP6020", C::Hp6020, R::Ims, S::E5Clearing, T::Ims, A::I, K::I, W::Ims, F::Ims, X::P,
     D::Ed,        false,     true,   false,         true,   true, true, false,  6,      kTo2},
    {"Dev_HP4020", C::Hp4020, R::Ims, S::E5Clearing, T::Ims, A::I, K::I, W::Ims, F::Ims, X::P,
     D::Ed,        true,      true,   false,         true,   true, true, false,  2,      kTo2},
    {"Dev_RicohRO1420",
     C::Ricoh,
     R::D8,
     S::Base,
     T::Base,
     A::P,
     K::R,
     W::Write6Swapped,
     F::F,
     X::R,
     D::EdRicoh,
     false,
     false,
     true,
     false,
     false,
     false,
     false,
     -1,
     kTo2},
    {"Dev_Panasonic", C::Panasonic, R::D4, S::Base, T::Base, A::E9, K::Panasonic,
     W::Write6,       F::F,         X::E3, D::None, false,   true,  false,
     false,           true,         false, false,   2,       kTo2},
    {"Dev_Yamaha100", C::Yamaha, R::D8, S::E5, T::Base, A::Y, K::P,  W::W10Busy, F::F, X::Y,
     D::Ea,           false,     false, false, false,   true, false, true,       -1,   kTo4},
};

}  // namespace

// The span looks into a static table, so it and the rows stay valid as long as the program runs.
std::span<const ECommandModel> ECommandModels() {
  return kModels;
}

const ECommandModel* FindECommandModel(std::string_view className) {
  // Names are compared exactly, upper and lower case included, and the first match wins. The
  // caller gets a pointer to the row itself, not a copy, and must test it for null when the name
  // may be unknown.
  const auto* found =
      std::find_if(std::begin(kModels), std::end(kModels),
                   [&](const ECommandModel& m) { return m.className == className; });
  return found == std::end(kModels) ? nullptr : found;
}

}  // namespace devlib::ecommand
