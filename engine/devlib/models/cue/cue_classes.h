#pragma once

// The classes of the ATAPI cue-sheet family, each its row of bodies.

#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

VELMORIA_MODEL_CLASS(Dev_NEC_NR7500A, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8120B, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_TDK_CDRW161040X, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Samsung_SW408B, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LiteOn_Ltr_12101B, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Generic_CRD_BP1400P, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Waitec_WT3284, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YAMAHA_CRW2100E, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Teac_CD_512EB, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8042B, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Phi_Pca460, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_HP8100, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Yamaha401, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YamahaCRW4001, Dev_Yamaha401, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_MP7040A, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX160E, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX145E, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX140E, AtapiCueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX100, AtapiCueRecorder, cue::FindCueModel)

}  // namespace devlib
