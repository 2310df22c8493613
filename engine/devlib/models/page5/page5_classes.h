/*
 * Names eight recorder classes, each with Page5Recorder for its code and FindPage5Model for
 * finding its row, so they differ in data only.
 */
#pragma once

// The classes of the page-05 SCSI family, each its row of bodies.

#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/page5/page5_recorder.h"

namespace devlib {

// Each name needs a row spelled the same in kModels, since FindPage5Model gives null for any other
// name and the recorder reads its row from construction on.
VELMORIA_MODEL_CLASS(Dev_Generic_CRD_BP4, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_Toshiba_SDR1002, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_Plextor_PX_W1210S, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_JVC2082, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_SanyoR800, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_HP9200, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_Panasonic7585, Page5Recorder, page5::FindPage5Model)
VELMORIA_MODEL_CLASS(Dev_Panasonic7582, Page5Recorder, page5::FindPage5Model)

}  // namespace devlib
