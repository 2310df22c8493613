// The engine manager of the running wizard. The start flow sets it once it has
// created the manager and clears it at the end of the run; the playlist and
// the raw encoder take it from here.
#pragma once

#include "zelk/imanager.h"
#include "zelk/object.h"

namespace tesmond {

// The current manager with a reference of the caller's own, or empty.
zelk::Ref<zelk::IManager> GetManager();
// Keeps a reference of its own on manager; null clears.
void SetManager(zelk::IManager* manager);

}  // namespace tesmond
