#pragma once

// The classes of the JVC and TEAC family, each its row of bodies. The JVC
// XR-W2020 units build on the XR-W2010 class and the XR-W2042 on the
// XR-W2020; the TEAC units build on the XR-W2010 class too.

#include "engine/devlib/models/jvc_teac/area_recorder.h"

namespace devlib {

#define VELMORIA_AREA_CLASS(Name, Base)                                                 \
  class Name : public Base {                                                            \
   public:                                                                              \
    explicit Name(zelk::AspiManager& manager) : Base(manager, *FindAreaModel(#Name)) {} \
                                                                                        \
   protected:                                                                           \
    Name(zelk::AspiManager& manager, const AreaModel& model) : Base(manager, model) {}  \
  };

VELMORIA_AREA_CLASS(Dev_JVC2010, SubcodeAreaRecorder)
VELMORIA_AREA_CLASS(Dev_JVC2020, Dev_JVC2010)
VELMORIA_AREA_CLASS(Dev_JVC2042, Dev_JVC2020)

#undef VELMORIA_AREA_CLASS

// The TEAC units also take the vendor command ED, which nothing in the
// system sends.
class Dev_TEAC : public Dev_JVC2010 {
 public:
  explicit Dev_TEAC(zelk::AspiManager& manager)
      : Dev_JVC2010(manager, *FindAreaModel("Dev_TEAC")) {}

  bool SendVendorED() { return SendVendorCommandED(); }

 protected:
  Dev_TEAC(zelk::AspiManager& manager, const AreaModel& model) : Dev_JVC2010(manager, model) {}
};

class Dev_TEAC55S : public Dev_TEAC {
 public:
  explicit Dev_TEAC55S(zelk::AspiManager& manager)
      : Dev_TEAC(manager, *FindAreaModel("Dev_TEAC55S")) {}

 protected:
  Dev_TEAC55S(zelk::AspiManager& manager, const AreaModel& model) : Dev_TEAC(manager, model) {}
};

}  // namespace devlib
