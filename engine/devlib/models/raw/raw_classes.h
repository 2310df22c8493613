/*
 * Names ten recorder classes with FindRawModel as the lookup for their rows. Eight use
 * RawDaoRecorder over Dev_ATAPIRecorder, and Dev_HP3200 uses it over Dev_Delta. Dev_Mitsumi4802
 * builds on Dev_Mitsumi4801 and must come after it.
 */
#pragma once

// The classes of the raw disc-at-once family, each its row of bodies.

#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/raw/raw_recorder.h"

namespace devlib {

// Each name needs its own row in the raw table, because FindRawModel gives null for any other.
VELMORIA_MODEL_CLASS(Dev_Phi_PRW1208, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Cyber_CW018, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Waitec_Shuttle, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_IDE_4x4x32, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Phi_PRW404, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Philips3600, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_HP3200, RawDaoRecorder<Dev_Delta>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Mitsumi4804USB, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Mitsumi4801, RawDaoRecorder<Dev_ATAPIRecorder>, FindRawModel)
VELMORIA_MODEL_CLASS(Dev_Mitsumi4802, Dev_Mitsumi4801, FindRawModel)

}  // namespace devlib
