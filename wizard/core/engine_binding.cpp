#include "wizard/core/engine_binding.h"

#include <mutex>

#include "platform/dynamic_library.h"

namespace tesmond {

ZelkCreateManagerFn BindEngineLibrary(const std::string& folder, std::string* error) {
  static std::mutex mutex;
  static ZelkCreateManagerFn bound = nullptr;
  std::lock_guard lock(mutex);
  if (bound)
    return bound;
  // Never unloaded: the library goes with the process.
  auto* library = new platform::DynamicLibrary;
  if (!library->Load(folder + "/" + kEngineLibraryFileName)) {
    *error = library->error();
    delete library;
    return nullptr;
  }
  bound = library->Get<ZelkCreateManagerFn>("ZELK_CreateManager");
  if (!bound) {
    *error = library->error();
    delete library;
  }
  return bound;
}

}  // namespace tesmond
