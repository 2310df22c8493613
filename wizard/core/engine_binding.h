// The engine library, bound by name at run time: "libzelk.so" in the folder
// of the wizard library itself, never through the library search path.
// Once bound it stays loaded until the process ends, since engine objects
// may outlive any one wizard run.
#pragma once

#include <string>

#include "zelk/imanager.h"

namespace tesmond {

inline constexpr const char* kEngineLibraryFileName = "libzelk.so";

// Loads "<folder>/libzelk.so" and resolves ZELK_CreateManager. The first
// success is kept for the process; later calls return it again whatever the
// folder. Null with `error` set when the file cannot be loaded or lacks the
// entry point.
ZelkCreateManagerFn BindEngineLibrary(const std::string& folder, std::string* error);

}  // namespace tesmond
