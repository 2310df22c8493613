#pragma once

// The classes of the vendor E-command family, each its row of bodies. The
// IMS CDD522 and the HP units derive from the CDD521 as their units do.

#include "engine/devlib/models/ecommand/ecommand_recorder.h"
#include "engine/devlib/models/model_list.h"

namespace devlib {

VELMORIA_MODEL_CLASS(Dev_Plasmon, ECommandRecorder, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_IMS521, ECommandRecorder, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_IMS522, Dev_IMS521, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_HP6020, Dev_IMS522, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_HP4020, Dev_IMS522, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_RicohRO1420, ECommandRecorder, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_Panasonic, ECommandRecorder, ecommand::FindECommandModel)
VELMORIA_MODEL_CLASS(Dev_Yamaha100, ECommandRecorder, ecommand::FindECommandModel)

}  // namespace devlib
