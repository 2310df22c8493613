/*
 * Declares the recorder classes of the family, which add no bodies of their own here: each line
 * gives a class name, the class it builds on and FindCueModel as the source of its row. The
 * CueRecorder constructor takes such a row by reference and its operations choose their bodies
 * from it, so a class name needs a row of the same spelling in kModels.
 */
#pragma once

// The classes of the ATAPI cue-sheet family, each its row of bodies.

#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

// Dev_YamahaCRW4001 builds on Dev_Yamaha401 instead of CueRecorder, so its line has to stay below
// that one.
VELMORIA_MODEL_CLASS(Dev_NEC_NR7500A, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8120B, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_TDK_CDRW161040X, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Samsung_SW408B, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LiteOn_Ltr_12101B, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Generic_CRD_BP1400P, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Waitec_WT3284, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YAMAHA_CRW2100E, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Teac_CD_512EB, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_LG8042B, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Phi_Pca460, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_HP8100, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_Yamaha401, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_YamahaCRW4001, Dev_Yamaha401, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_MP7040A, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX160E, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX145E, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX140E, CueRecorder, cue::FindCueModel)
VELMORIA_MODEL_CLASS(Dev_SonyCRX100, CueRecorder, cue::FindCueModel)

}  // namespace devlib
