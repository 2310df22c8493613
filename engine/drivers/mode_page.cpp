/*
 * Creates the object that carries a mode page; the nothrow new turns a failed allocation of the
 * object into a null reference.
 */
#include "engine/drivers/mode_page.h"

#include <new>

namespace drivers {

MmcModePage::MmcModePage(uint32_t length, int32_t pageCode, int32_t subpageCode)
    : pageCode_(pageCode), subpageCode_(subpageCode), data_(length, 0) {}

zelk::Ref<zelk::IModePage> MakeModePage(uint32_t length, int32_t pageCode, int32_t subpageCode) {
  return zelk::adopt<zelk::IModePage>(new (std::nothrow)
                                          MmcModePage(length, pageCode, subpageCode));
}

}  // namespace drivers
