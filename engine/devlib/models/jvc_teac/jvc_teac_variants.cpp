// Which body each class of the family takes for each operation, and the
// speeds it offers.
#include <algorithm>

#include "engine/devlib/models/jvc_teac/jvc_teac_models.h"

namespace devlib {
namespace {

constexpr int32_t kTo2[] = {1, 2, 0};
constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo6[] = {1, 2, 4, 6, 0};

using G = JvcTeacGetBody;
using S = JvcTeacSetBody;
using W = JvcTeacTrackBody;
using P = JvcTeacWriteBody;
using F = JvcTeacFlushBody;
using D = JvcTeacDaoBody;
using L = JvcTeacLoadBody;

constexpr JvcTeacModel kModels[] = {
    // class, GetConfig, SetConfig, WriteTrack, Write_1, Flush, disc-at-once, Load,
    // erases, own speeds always, read speed, speeds
    {"Dev_JVC2010", G::GJ, S::SJ, W::W, P::PJ, F::FJ, D::D, L::E7, false, false, 2, kTo2},
    {"Dev_JVC2020", G::GJ6, S::SJ20, W::W, P::PJ, F::FJ, D::D, L::StartStop, false, true, 6, kTo2},
    {"Dev_JVC2042", G::GJ6, S::SJ20, W::W, P::PJ, F::FJ, D::D, L::StartStop, true, true, 6, kTo2},
    {"Dev_TEAC", G::GT, S::ST, W::W, P::PT, F::FT, D::D, L::Base, false, false, 2, kTo4},
    {"Dev_TEAC55S", G::GT55, S::ST55, W::EcThenW, P::P55, F::F55, D::D55, L::Base, false, false, 2,
     kTo4},
    // Its class writes with the page-05 recorders' bodies; of this row its
    // reading, loading and speeds count.
    {"Dev_TEAC56S", G::GT, S::ST, W::W, P::PT, F::FT, D::D, L::Base, false, false, 2, kTo6},
};

}  // namespace

std::span<const JvcTeacModel> JvcTeacModels() {
  return kModels;
}

const JvcTeacModel* FindJvcTeacModel(std::string_view className) {
  const auto* found = std::find_if(std::begin(kModels), std::end(kModels),
                                   [&](const JvcTeacModel& m) { return m.className == className; });
  return found == std::end(kModels) ? nullptr : found;
}

}  // namespace devlib
