#pragma once

// The classes of the ATAPI cue-sheet family, each its row of bodies.

#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

VELMORIA_MODEL_CLASS(Dev_NEC_NR7500A, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8120B, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_TDK_CDRW161040X, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Samsung_SW408B, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LiteOn_Ltr_12101B, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Generic_CRD_BP1400P, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Waitec_WT3284, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YAMAHA_CRW2100E, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Teac_CD_512EB, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8042B, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Phi_Pca460, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_HP8100, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Yamaha401, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YamahaCRW4001, Dev_Yamaha401, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_MP7040A, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX160E, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX145E, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX140E, CueRecorder, FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX100, CueRecorder, FindCueModel)

}  // namespace devlib
