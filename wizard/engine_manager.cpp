#include "wizard/engine_manager.h"

#include <mutex>

namespace tesmond {
namespace {

std::mutex& ManagerMutex() {
  static std::mutex mutex;
  return mutex;
}

// Never destroyed: releasing the manager from a static destructor could run
// after the engine library has already gone.
zelk::Ref<zelk::IManager>& ManagerSlot() {
  static auto* manager = new zelk::Ref<zelk::IManager>;
  return *manager;
}

}  // namespace

zelk::Ref<zelk::IManager> GetManager() {
  std::lock_guard lock(ManagerMutex());
  return ManagerSlot();
}

void SetManager(zelk::IManager* manager) {
  zelk::Ref<zelk::IManager> next = zelk::share(manager);
  {
    std::lock_guard lock(ManagerMutex());
    std::swap(ManagerSlot(), next);
  }
}

}  // namespace tesmond
