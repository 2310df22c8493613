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

std::mutex g_servicesMutex;
WizardServices g_services;
std::atomic<bool> g_running{false};

void ApplyServices() {
  TheApp().SetServices(g_services);
}

bool BindEngine() {
  std::lock_guard lock(g_servicesMutex);
  if (g_services.createManager)
    return true;
  std::string error;
  g_services.createManager = BindEngineLibrary(platform::ModuleDirectory(&kLibraryMark), &error);
  if (!g_services.createManager) {
    WriteDebugOutput(("cannot bind the engine library: " + error + "\n").c_str());
    return false;
  }
  ApplyServices();
  return true;
}

constexpr const char* kAboutMessage =
    "%APP%\n"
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
  std::lock_guard lock(g_servicesMutex);
  g_services.frame = frame;
  g_services.dialogs = dialogs;
  ApplyServices();
}

}  // namespace tesmond

using tesmond::TheApp;

extern "C" int32_t TesmondInit(void) {
  if (tesmond::BindEngine())
    return 1;
  TheApp().ShowMessage(
      tesmond::LangText("CTesmondApp.FailedToLoadZELKDll", "Could not load ZELK.dll"));
  return 0;
}

extern "C" int32_t StartFlarex(const StartFlarexParams* params, FlarexResults** out) {
  auto* results = new (std::nothrow) FlarexResults{0, 0, 0};
  // A run inside a run (a second call from a frame's own event loop) would
  // tear down the objects the first one still uses.
  if (results && params && !tesmond::g_running.exchange(true)) {
    tesmond::BindEngine();
    results->exitCode = TheApp().RunWizard(*params);
    tesmond::g_running.store(false);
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
  tesmond::BindEngine();
  TheApp().SendReport(false, "");
}
