#pragma once

// The classes of the vendor E-command family, each its row of bodies. The
// IMS CDD522 and the HP units derive from the CDD521 as their units do.

#include "engine/devlib/models/ecommand/ecommand_recorder.h"

namespace devlib {

#define VELMORIA_ECOMMAND_CLASS(Name, Base)                                                 \
  class Name : public Base {                                                                \
   public:                                                                                  \
    explicit Name(zelk::AspiManager& manager) : Base(manager, *FindECommandModel(#Name)) {} \
                                                                                            \
   protected:                                                                               \
    Name(zelk::AspiManager& manager, const ECommandModel& model) : Base(manager, model) {}  \
  };

VELMORIA_ECOMMAND_CLASS(Dev_Plasmon, ECommandRecorder)
VELMORIA_ECOMMAND_CLASS(Dev_IMS521, ECommandRecorder)
VELMORIA_ECOMMAND_CLASS(Dev_IMS522, Dev_IMS521)
VELMORIA_ECOMMAND_CLASS(Dev_HP6020, Dev_IMS522)
VELMORIA_ECOMMAND_CLASS(Dev_HP4020, Dev_IMS522)
VELMORIA_ECOMMAND_CLASS(Dev_RicohRO1420, ECommandRecorder)
VELMORIA_ECOMMAND_CLASS(Dev_Panasonic, ECommandRecorder)
VELMORIA_ECOMMAND_CLASS(Dev_Yamaha100, ECommandRecorder)

#undef VELMORIA_ECOMMAND_CLASS

}  // namespace devlib
