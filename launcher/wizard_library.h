// The wizard library (libtesmond.so) as the launcher binds it: loaded once by
// its absolute path beside the launcher, its exports looked up by name.
#pragma once

#include <string>

#include "platform/dynamic_library.h"
#include "wizard/core/tesmond_exports.h"

namespace rivolet {

inline constexpr const char* kWizardLibraryFileName = "libtesmond.so";

class WizardLibrary {
 public:
  // Loads the library and runs its init export: a library that cannot bind
  // the engine refuses through it, and one without it is no wizard library.
  // Either counts as not loaded.
  bool Load(const std::string& absolutePath);
  // Why the last Load failed: the loader's own reason, or that the library
  // refused to start.
  const std::string& GetError() const { return error_; }

  // Each export, or null when the library lacks it.
  GetAboutMessageFn GetAboutMessage();
  StartFlarexFn GetStartFlarex();
  FreeFlarexResultsFn GetFreeFlarexResults();

  // Keeps the library in the process after this object ends: code and
  // windows of the wizard may still be registered with the toolkit when the
  // launcher returns.
  void KeepLoaded() { keepLoaded_ = true; }
  ~WizardLibrary();

  WizardLibrary() = default;
  WizardLibrary(const WizardLibrary&) = delete;
  WizardLibrary& operator=(const WizardLibrary&) = delete;

 private:
  platform::DynamicLibrary library_;
  std::string error_;
  bool keepLoaded_ = false;
};

}  // namespace rivolet
