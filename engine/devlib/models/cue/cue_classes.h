#pragma once

// The classes of the ATAPI cue-sheet family, each its row of bodies.

#include "engine/devlib/models/cue/cue_recorder.h"

namespace devlib {

#define VELMORIA_CUE_CLASS(Name, Base)                                                 \
  class Name : public Base {                                                           \
   public:                                                                             \
    explicit Name(zelk::AspiManager& manager) : Base(manager, *FindCueModel(#Name)) {} \
                                                                                       \
   protected:                                                                          \
    Name(zelk::AspiManager& manager, const CueModel& model) : Base(manager, model) {}  \
  };

VELMORIA_CUE_CLASS(Dev_NEC_NR7500A, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_LG8120B, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_TDK_CDRW161040X, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_Samsung_SW408B, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_LiteOn_Ltr_12101B, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_Generic_CRD_BP1400P, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_Waitec_WT3284, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_YAMAHA_CRW2100E, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_Teac_CD_512EB, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_LG8042B, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_Phi_Pca460, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_HP8100, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_Yamaha401, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_YamahaCRW4001, Dev_Yamaha401)
VELMORIA_CUE_CLASS(Dev_MP7040A, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_SonyCRX160E, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_SonyCRX145E, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_SonyCRX140E, AtapiCueRecorder)
VELMORIA_CUE_CLASS(Dev_SonyCRX100, AtapiCueRecorder)

#undef VELMORIA_CUE_CLASS

}  // namespace devlib
