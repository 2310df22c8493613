// The library's two exports, bound by name at run time.
#include "engine/core/manager.h"

#define ZELK_EXPORT extern "C" __attribute__((visibility("default")))

ZELK_EXPORT bool ZELK_CreateManager(int32_t id, void** out) {
  return zelk::CreateManager(id, out);
}

ZELK_EXPORT void ZELK_Cleanup() {
  zelk::CleanupManager();
}

namespace {

// A client should call ZELK_Cleanup before it unloads the library; this is the
// last resort for one that does not.
__attribute__((destructor)) void CleanupAtUnload() {
  zelk::CleanupManager();
}

}  // namespace
