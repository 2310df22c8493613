/*
 * Loads the engine library once per process and hands its entry point to each later caller.
 */
#include "wizard/core/engine_binding.h"

#include <mutex>

#include "platform/dynamic_library.h"

namespace tesmond {

ZelkCreateManagerFn BindEngineLibrary(const std::string& folder, std::string* error) {
  static std::mutex mutex;
  // Never unloaded: the library goes with the process.
  static auto* library = new platform::DynamicLibrary;
  static ZelkCreateManagerFn bound = nullptr;
  std::lock_guard lock(mutex);
  if (bound)
    return bound;
  if (!library->Load(folder + "/" + kEngineLibraryFileName)) {
    *error = library->error();
    return nullptr;
  }
  bound = library->Get<ZelkCreateManagerFn>("ZELK_CreateManager");
  if (!bound) {
    *error = library->error();
    // The function pointer is still null, so a later call starts over with Load, perhaps from
    // another folder.
    library->Unload();
  }
  return bound;
}

}  // namespace tesmond
