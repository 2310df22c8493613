#pragma once

// The classes of the page-05 SCSI family, each its row of bodies.

#include "engine/devlib/models/page5/page5_recorder.h"

namespace devlib {

#define VELMORIA_PAGE5_CLASS(Name)                                                                \
  class Name : public Page5Recorder {                                                             \
   public:                                                                                        \
    explicit Name(zelk::AspiManager& manager) : Page5Recorder(manager, *FindPage5Model(#Name)) {} \
  };

VELMORIA_PAGE5_CLASS(Dev_Generic_CRD_BP4)
VELMORIA_PAGE5_CLASS(Dev_Toshiba_SDR1002)
VELMORIA_PAGE5_CLASS(Dev_Plextor_PX_W1210S)
VELMORIA_PAGE5_CLASS(Dev_JVC2082)
VELMORIA_PAGE5_CLASS(Dev_SanyoR800)
VELMORIA_PAGE5_CLASS(Dev_HP9200)
VELMORIA_PAGE5_CLASS(Dev_Panasonic7585)
VELMORIA_PAGE5_CLASS(Dev_Panasonic7582)

#undef VELMORIA_PAGE5_CLASS

}  // namespace devlib
