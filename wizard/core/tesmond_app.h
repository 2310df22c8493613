// The wizard's shared state, CTesmondApp: what every page and thread of a
// wizard run works on (playlist, plug-in registry, engine manager, event
// sink, chosen recorder and disc, write settings, the BufferData choice),
// the application name, help file and About text, and the services it
// reaches the user and the desktop through. It has no windows of its own:
// the frame and the dialogs come through interfaces.
//
// One run (RunWizard) makes a fresh playlist, registry, manager and sink and
// releases them all again at its end; the write settings and the BufferData
// choice persist between runs.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "wizard/audio/plugin_registry.h"
#include "wizard/core/app_settings.h"
#include "wizard/core/engine_event_sink.h"
#include "wizard/core/frame_runner.h"
#include "wizard/core/shell.h"
#include "wizard/core/tesmond_exports.h"
#include "wizard/core/user_dialogs.h"
#include "wizard/playlist.h"
#include "zelk/idisc.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/write_settings.h"

namespace tesmond {

// What a run reaches outside itself. Empty members take the usual choice.
struct WizardServices {
  // The engine's entry point; null: no manager can be made and a run ends
  // at once.
  ZelkCreateManagerFn createManager = nullptr;
  // Null: there is no frame, and a run ends as if the user left with Exit.
  IFrameRunner* frame = nullptr;
  // Null: nothing is shown and every question is answered No.
  IUserDialogs* dialogs = nullptr;
  // Null: the desktop's, through xdg-open.
  IShell* shell = nullptr;
  // The folder of the wizard library: "lang" and the codec plug-in are
  // looked up there. Empty: the library's own folder.
  std::string libraryFolder;
  // The settings store's folder. Empty: its usual one.
  std::string settingsDirectory;
  // The log's time stamps. Empty: the local date and time.
  CEngineEventSink::TimeTextFn timeText;
};

class CTesmondApp {
 public:
  explicit CTesmondApp(WizardServices services = {});
  ~CTesmondApp();
  CTesmondApp(const CTesmondApp&) = delete;
  CTesmondApp& operator=(const CTesmondApp&) = delete;

  // Services may change only between runs.
  void SetServices(WizardServices services);
  const WizardServices& GetServices() const { return services_; }

  // One wizard run over the caller's start record; the results record's
  // exit code: 2 when the frame ended with Back on its first page, else 0.
  int32_t RunWizard(const StartFlarexParams& params);

  // The folder of the wizard library (no trailing slash).
  std::string GetModuleDirectory() const;
  // Appends the file to the playlist and probes it; a file no decoder takes
  // is dropped again and false returned, with the reason in *why.
  bool AddFile(const std::string& path, std::string* why = nullptr);
  // Opens the help file in the desktop's browser; a missing one shows
  // nothing. The topic ("#200") cannot travel with a file path.
  void ShowHelp(const std::string& topic);
  void SetHelpFile(std::string path);
  std::string GetHelpFile() const;
  std::string GetAboutText() const;
  std::string GetAppName() const;

  // With a reference of the caller's own; empty outside a run.
  zelk::Ref<zelk::IManager> GetManager() const;
  zelk::Ref<CEngineEventSink> GetEventSink() const;
  // Plain accessors; null outside a run.
  CPluginRegistry* GetPluginRegistry() { return registry_.get(); }
  CPlaylist* GetPlaylist() { return playlist_.get(); }
  // Without a reference: the application keeps its own until SetRecorder.
  zelk::IRecorder* GetRecorder() const;
  // Written on the user-interface thread before the preparation and write
  // threads start, read by them.
  zelk::WriteSettings& GetWriteSettings() { return writeSettings_; }
  // Keeps a reference of its own on the new recorder (or disc; null
  // clears) and releases the one kept before.
  void SetRecorder(zelk::IRecorder* recorder);
  void SetDisc(zelk::ICD* disc);
  // The kept disc with a reference of the caller's own, or empty.
  zelk::Ref<zelk::ICD> GetDisc() const;
  void SetBufferData(bool bufferData) { bufferData_.store(bufferData); }
  bool GetBufferData() const { return bufferData_.load(); }

  // Gathers the problem report and opens it in the browser; with `ask` the
  // user is asked first.
  void SendReport(bool ask, const std::string& thoughts);

  AppSettings& Settings() { return settings_; }
  IUserDialogs& Dialogs();
  IShell& Shell();
  // A box captioned with the application name.
  void ShowMessage(const std::string& text, MessageIcon icon = MessageIcon::kNone);
  bool AskYesNo(const std::string& text, bool noIsDefault = false);
  std::unique_ptr<IPleaseWait> OpenPleaseWait(const std::string& text, uint32_t delayMs,
                                              bool cancellable);

 private:
  void EndRun();
  // One box naming the files of the start playlist that were not added.
  void ShowFilesNotRead(const std::vector<std::string>& lines);
  std::string HelpFileFor(const std::string& language) const;

  WizardServices services_;
  SilentDialogs silentDialogs_;
  DesktopShell desktopShell_;
  AppSettings settings_;

  std::unique_ptr<CPluginRegistry> registry_;
  std::unique_ptr<CPlaylist> playlist_;
  zelk::Ref<zelk::IManager> manager_;
  zelk::Ref<CEngineEventSink> sink_;

  mutable std::mutex mutex_;  // the texts, the recorder and the disc
  std::string appName_;
  std::string helpFile_;
  std::string aboutText_;
  zelk::Ref<zelk::IRecorder> recorder_;
  zelk::Ref<zelk::ICD> disc_;

  zelk::WriteSettings writeSettings_{};
  std::atomic<bool> bufferData_{false};
};

}  // namespace tesmond
