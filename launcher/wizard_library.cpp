#include "launcher/wizard_library.h"

#include <utility>

namespace rivolet {

bool WizardLibrary::Load(const std::string& absolutePath) {
  error_.clear();
  if (!library_.Load(absolutePath)) {
    error_ = library_.error();
    return false;
  }
  const auto init = library_.Get<TesmondInitFn>("TesmondInit");
  if (!init || init() == 0) {
    // The wizard refuses only when it cannot bind its engine library, and
    // says so in a box of its own first.
    error_ = init ? "it could not load its engine library libzelk.so" : library_.error();
    library_.Unload();
    return false;
  }
  return true;
}

GetAboutMessageFn WizardLibrary::GetAboutMessage() {
  return library_.loaded() ? library_.Get<GetAboutMessageFn>("GetAboutMessage") : nullptr;
}

StartFlarexFn WizardLibrary::GetStartFlarex() {
  return library_.loaded() ? library_.Get<StartFlarexFn>("StartFlarex") : nullptr;
}

FreeFlarexResultsFn WizardLibrary::GetFreeFlarexResults() {
  return library_.loaded() ? library_.Get<FreeFlarexResultsFn>("FreeFlarexResults") : nullptr;
}

WizardLibrary::~WizardLibrary() {
  // Held through a static, so it stays reachable until the process ends.
  static platform::DynamicLibrary* kept = nullptr;
  if (keepLoaded_ && library_.loaded() && !kept)
    kept = new platform::DynamicLibrary(std::move(library_));
}

}  // namespace rivolet
