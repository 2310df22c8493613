#pragma once

// The classes of the ATAPI cue-sheet family, each its row of bodies.

#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

VELMORIA_MODEL_CLASS(Dev_NEC_NR7500A, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8120B, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_TDK_CDRW161040X, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Samsung_SW408B, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LiteOn_Ltr_12101B, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Generic_CRD_BP1400P, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Waitec_WT3284, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YAMAHA_CRW2100E, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Teac_CD_512EB, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8042B, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Phi_Pca460, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_HP8100, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Yamaha401, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YamahaCRW4001, Dev_Yamaha401, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_MP7040A, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX160E, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX145E, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX140E, AtapiCueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX100, AtapiCueRecorder, FindCueModel)

}  // namespace devlib
