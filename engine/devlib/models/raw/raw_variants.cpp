// Which body each raw disc-at-once class takes for each operation, and the
// speeds it offers when the unit's registry entry names none.
#include <algorithm>

#include "engine/devlib/models/raw/raw_models.h"

namespace devlib {
namespace {

constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo8[] = {1, 2, 4, 6, 8, 0};
constexpr int32_t kTo12[] = {1, 2, 4, 6, 8, 10, 12, 0};

using C = RawConfigBody;
using W = RawTrackBody;
using F = RawFixationBody;
using P = RawPrepareBody;

constexpr RawModel kModels[] = {
    // class, config, WriteTrack, Fixation, PrepareDAO, first address twice, erases,
    // block sizes, speeds
    {"Dev_Phi_PRW1208", C::Own, W::Fresh, F::Close, P::Plain, false, true, 2352, 2352, kTo12},
    {"Dev_Cyber_CW018", C::Own, W::Fresh, F::Cyber, P::Plain, false, true, 2352, 2352, kTo8},
    {"Dev_Waitec_Shuttle", C::Own, W::Fresh, F::Waitec, P::Plain, false, true, 2352, 2352, kTo8},
    {"Dev_IDE_4x4x32", C::Own, W::Fresh, F::Timed, P::Plain, false, true, 2352, 2352, kTo4},
    {"Dev_Phi_PRW404", C::Own, W::Fresh, F::Timed, P::Plain, false, true, 2352, 2352, kTo4},
    {"Dev_Philips3600", C::Own, W::FreshPlain, F::Immediate, P::Plain, true, true, 2048, 2336,
     kTo4},
    {"Dev_HP3200", C::Atapi, W::AtapiAfterDiscInfo, F::Atapi, P::Diagnostic, false, true, 2352,
     2352, kTo4},
    {"Dev_Mitsumi4804USB", C::Own, W::Fresh, F::Timed, P::Plain, false, true, 2352, 2352, kTo4},
    {"Dev_Mitsumi4801", C::Own, W::Atapi, F::Atapi, P::Plain, false, false, 2352, 2352, kTo4},
    {"Dev_Mitsumi4802", C::Own, W::Atapi, F::Atapi, P::Plain, false, true, 2352, 2352, kTo4},
};

}  // namespace

const RawModel* FindRawModel(std::string_view className) {
  const auto* found = std::find_if(std::begin(kModels), std::end(kModels),
                                   [&](const RawModel& m) { return m.className == className; });
  return found == std::end(kModels) ? nullptr : found;
}

}  // namespace devlib
