#include "wizard/core/library_entry.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/dynamic_library.h"
#include "wizard/core/engine_binding.h"
#include "wizard/core/tesmond_exports.h"
#include "wizard/debug_output.h"
#include "wizard/lang/language_pack_list.h"

namespace tesmond {
namespace {

// Marks this library's own code for finding its folder; an exported symbol
// could resolve to another copy of the same code.
const int kLibraryMark = 0;

std::atomic<bool> g_running{false};

// The windowing layer registers while the library loads, possibly before
// this file's own globals would be constructed: made on first use.
struct LibraryServices {
  std::mutex mutex;
  WizardServices services;
};

LibraryServices& Services() {
  static auto* services = new LibraryServices;
  return *services;
}

void ApplyServices(const WizardServices& services) {
  TheApp().SetServices(services);
}

// False with the loader's reason in `error` when the engine library cannot
// be bound.
bool BindEngine(std::string* error) {
  LibraryServices& library = Services();
  std::lock_guard lock(library.mutex);
  if (library.services.createManager)
    return true;
  library.services.createManager =
      BindEngineLibrary(platform::ModuleDirectory(&kLibraryMark), error);
  if (!library.services.createManager) {
    WriteDebugOutput(("cannot bind the engine library: " + *error + "\n").c_str());
    return false;
  }
  ApplyServices(library.services);
  return true;
}

// The launcher puts the application's name above this text, so the text
// does not begin with it again.
constexpr const char* kAboutMessage =
    "Copyright (C) Velmoria. All rights reserved.\n"
    "Audio CD recording by the Zelk engine and the Tesmond wizard.\n"
    "\n"
    "MP3 decoding uses libmpg123, licensed under the GNU Lesser General Public License "
    "version 2.1.\n"
    "Further codecs come from an optional plug-in library under its own license.\n";

}  // namespace

CTesmondApp& TheApp() {
  // Never destroyed: the engine library may already be gone at exit.
  static auto* app = new CTesmondApp;
  return *app;
}

void RegisterWindowing(IFrameRunner* frame, IUserDialogs* dialogs) {
  LibraryServices& library = Services();
  std::lock_guard lock(library.mutex);
  library.services.frame = frame;
  library.services.dialogs = dialogs;
  ApplyServices(library.services);
}

}  // namespace tesmond

using tesmond::TheApp;

extern "C" int32_t TesmondInit(void) {
  std::string error;
  if (tesmond::BindEngine(&error))
    return 1;
  TheApp().ShowMessage(
      tesmond::LangText("CTesmondApp.FailedToLoadZELKDll", "Could not load libzelk.so") + "\n" +
      error + "\n" +
      tesmond::LangText("CTesmondApp.KeepEngineBeside",
                        "Keep libzelk.so beside libtesmond.so, or install the program again. In a "
                        "build, run the rivolet in the build's bin folder."));
  return 0;
}

extern "C" int32_t StartFlarex(const StartFlarexParams* params, FlarexResults** out) {
  auto* results = new (std::nothrow) FlarexResults{0, 0, 0};
  if (results && params) {
    // A run inside a run (a second call from a frame's own event loop) would
    // tear down the objects the first one still uses.
    if (!tesmond::g_running.exchange(true)) {
      std::string error;
      tesmond::BindEngine(&error);
      results->exitCode = TheApp().RunWizard(*params);
      tesmond::g_running.store(false);
    } else {
      tesmond::WriteDebugOutput("StartFlarex: the wizard is already running\n");
    }
  }
  if (out)
    *out = results;
  else
    delete results;
  return 0;
}

extern "C" void FreeFlarexResults(FlarexResults* results) {
  delete results;
}

extern "C" const char* GetAboutMessage(void) {
  return tesmond::kAboutMessage;
}

extern "C" void SendBetaReport(int32_t) {
  std::string error;
  tesmond::BindEngine(&error);
  TheApp().SendReport(false, "");
}
