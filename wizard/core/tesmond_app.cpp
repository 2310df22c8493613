/*
 * Carries a wizard run from the caller's start record to its exit code and keeps the state that
 * pages and worker threads share. RunWizard builds the registry, playlist, manager and sink, loads
 * plug-ins and language packs, adds the start files and then hands control to the frame; EndRun
 * takes it all down again. mutex_ guards the texts, the recorder and the disc, and is held just
 * long enough to copy, assign or swap them. Boxes and desktop programs are reached through
 * Dialogs() and Shell(), which fall back to built-in objects when no service is set.
 */
#include "wizard/core/tesmond_app.h"

#include <sys/stat.h>

#include "wizard/audio/codec_plugin.h"
#include "wizard/core/problem_report.h"
#include "wizard/engine_manager.h"
#include "wizard/lang/language_pack_list.h"
#include "wizard/probe_note.h"
#include "wizard/ui_text.h"

namespace tesmond {
namespace {

constexpr uint32_t kStartingUpDelayMs = 500;
constexpr uint32_t kCheckingPlaylistDelayMs = 750;
// The files of the start playlist that could not be read are named in one
// box; past this many lines the rest are counted, so the box stays on the
// screen whatever the playlist holds.
constexpr size_t kMostFilesNamed = 10;

// A language name becomes part of a file name: one plain name only, never a
// path of its own.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..")
    return false;
  for (char c : name) {
    // A plain char may be signed, and then UTF-8 bytes would be negative and fail the test below;
    // unsigned, a name with accented letters passes.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || u < 0x20 || u == 0x7F)
      return false;
  }
  return true;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// settings_ is built from the member, since the parameter has been moved from by then; this relies
// on services_ being declared before settings_.
CTesmondApp::CTesmondApp(WizardServices services)
    : services_(std::move(services)), settings_(services_.settingsDirectory) {}

CTesmondApp::~CTesmondApp() {
  EndRun();
}

void CTesmondApp::SetServices(WizardServices services) {
  services_ = std::move(services);
  settings_ = AppSettings(services_.settingsDirectory);
}

std::string CTesmondApp::GetModuleDirectory() const {
  return services_.libraryFolder.empty() ? WizardLibraryFolder() : services_.libraryFolder;
}

// Null strings in the start record count as empty. The registry comes before the playlist, which
// is constructed on a reference to it.
int32_t CTesmondApp::RunWizard(const StartFlarexParams& params) {
  registry_ = std::make_unique<CPluginRegistry>();
  playlist_ = std::make_unique<CPlaylist>(*registry_);
  playlist_->SetNormalize(true);
  settings_.SetRegistryKey(params.registryKey ? params.registryKey : "");
  {
    std::lock_guard lock(mutex_);
    appName_ = params.appName ? params.appName : "";
  }

  // Three failures end here: no entry point, a call that reports failure, and one that reports
  // success but leaves the pointer empty. The reset makes EndRun skip its manager steps, as
  // neither SetManager nor SetEventSink has been called yet.
  if (!services_.createManager || !services_.createManager(zelk::kIdManager, manager_.put_void()) ||
      !manager_) {
    manager_.reset();
    ShowMessage(LangText("CTesmondApp.FailedToCreateZELKMan", "Could not create ZELK Manager"));
    // What this run made goes again; nothing else was made yet.
    EndRun();
    return 0;
  }
  SetManager(manager_.get());

  // Frequent-debug reports reach the log only when the Debug setting asks.
  const bool filterFrequent = settings_.ReadInt("Debug", "FilterDebugLevel2", 1) != 0;
  // A missing setting reads as 1, so the last kind is filtered by default; a stored 0 gives five
  // zeros and lets it through.
  const uint8_t filters[zelk::kMessageKindCount] = {0, 0, 0, 0,
                                                    static_cast<uint8_t>(filterFrequent)};
  sink_ = CEngineEventSink::Create(manager_.get(),
                                   services_.timeText ? services_.timeText : LocalTimeText);
  manager_->SetEventSink(sink_.get(), filters);

  {
    std::lock_guard lock(mutex_);
    aboutText_ = params.aboutText ? params.aboutText : "";
  }

  const std::string language = params.language ? params.language : "";
  {
    auto wait = OpenPleaseWait(LangText("CTesmondApp.StartingUp", "Starting..."),
                               kStartingUpDelayMs, false);
    const std::string folder = GetModuleDirectory();
    // Before the start files are added, because the playlist works with this registry.
    registry_->LoadAll(folder);
    CLanguagePackList& packs = LanguagePacks();
    packs.LoadFolder(folder + "/lang");
    packs.SetCurrent(packs.FindLanguage(language));
    SetHelpFile(HelpFileFor(language));
  }

  std::vector<std::string> notRead;
  {
    auto wait =
        OpenPleaseWait(LangText("CTesmondApp.CheckingPlaylist", "Checking songs in playlist"),
                       kCheckingPlaylistDelayMs, true);
    // A null list or a count of 0 skips the loop. A null entry leaves `added` true, so it is
    // passed over without a line in the final box.
    for (int32_t i = 0; params.files && i < params.fileCount; ++i) {
      std::string why;
      bool added = true;
      // Adding a file reads it through (an MP3's frames are counted for its
      // length), which on a slow share takes a while: the box's worker does
      // it, so the windows go on drawing. Cancel counts between files.
      if (const char* file = params.files[i]) {
        // Captures by reference and its results are read right after the call, so RunOnWorker must
        // not return before it has finished. Without a box the file is read on this thread.
        const auto add = [&] { added = AddFile(file, &why); };
        if (wait)
          wait->RunOnWorker(add);
        else
          add();
      }
      if (!added)
        notRead.push_back(FileNotReadText(params.files[i], why));
      // Cancel ends only the adding: files already taken stay in the playlist, the rest are not
      // reported, and the frame still opens.
      if (wait && wait->IsCancelled())
        break;
    }
  }
  // Called after the block above, so the please-wait box has closed before this one opens.
  ShowFilesNotRead(notRead);

  FrameStart start;
  start.largeIcon = params.largeIcon ? params.largeIcon : "";
  start.smallIcon = params.smallIcon ? params.smallIcon : "";
  const int result = services_.frame ? services_.frame->RunFrame(*this, start) : kFrameResultExit;
  // The result is held in a local, so the run's objects can go before it is turned into the exit
  // code.
  EndRun();
  return result == kFrameResultBackFromFirstPage ? 2 : 0;
}

// Runs at the end of a run, after a failed start and from the destructor, so each step must accept
// members that are already empty. The recorder and disc are released while the manager still
// exists.
void CTesmondApp::EndRun() {
  SetRecorder(nullptr);
  SetDisc(nullptr);
  // The playlist's streams go before the factories they came from.
  playlist_.reset();
  if (registry_)
    registry_->UnloadAll();
  registry_.reset();
  // The manager lets go of the sink before the application drops its own reference, and
  // SetManager(nullptr) withdraws the shared pointer before the manager itself is released.
  if (manager_)
    manager_->SetEventSink(nullptr, nullptr);
  sink_.reset();
  if (manager_)
    SetManager(nullptr);
  manager_.reset();
  settings_.Clear();
}

// "german" gives "<folder>/lang/german.html"; "../x" holds a slash and gives an empty path, which
// ShowHelp treats as no help file.
std::string CTesmondApp::HelpFileFor(const std::string& language) const {
  if (!IsPlainName(language))
    return {};
  return GetModuleDirectory() + "/lang/" + language + ".html";
}

// Outside a run there is no playlist: the result is false and *why stays untouched.
bool CTesmondApp::AddFile(const std::string& path, std::string* why) {
  return playlist_ && playlist_->Append(path, why);
}

// Eleven lines are all named; twelve give ten names and "2 more files could not be read.", so the
// counted remainder is at least 2 and the plural wording fits.
void CTesmondApp::ShowFilesNotRead(const std::vector<std::string>& lines) {
  if (lines.empty())
    return;
  // A single file left over is named rather than counted.
  const size_t named = lines.size() > kMostFilesNamed + 1 ? kMostFilesNamed : lines.size();
  std::string text;
  for (size_t i = 0; i < named; ++i)
    text += (i == 0 ? "" : "\n") + lines[i];
  if (named < lines.size()) {
    text += "\n" + FormatUiText(
                       LangText("CTesmondApp.MoreFilesNotRead", "%d more files could not be read."),
                       {static_cast<int64_t>(lines.size() - named)});
  }
  ShowMessage(text, MessageIcon::kExclamation);
}

void CTesmondApp::ShowHelp(const std::string&) {
  const std::string file = GetHelpFile();
  std::string error;
  // A folder or an empty path fails the check, and an error from the opener is dropped, so no box
  // appears either way.
  if (IsFile(file))
    Shell().OpenFile(file, &error);
}

void CTesmondApp::SetHelpFile(std::string path) {
  std::lock_guard lock(mutex_);
  helpFile_ = std::move(path);
}

std::string CTesmondApp::GetHelpFile() const {
  std::lock_guard lock(mutex_);
  return helpFile_;
}

std::string CTesmondApp::GetAboutText() const {
  std::lock_guard lock(mutex_);
  return aboutText_;
}

std::string CTesmondApp::GetAppName() const {
  std::lock_guard lock(mutex_);
  return appName_;
}

zelk::Ref<zelk::IManager> CTesmondApp::GetManager() const {
  return manager_;
}

zelk::Ref<CEngineEventSink> CTesmondApp::GetEventSink() const {
  return sink_;
}

zelk::IRecorder* CTesmondApp::GetRecorder() const {
  std::lock_guard lock(mutex_);
  return recorder_.get();
}

// The new reference is taken before the lock, so passing the recorder already kept is harmless.
// After the swap `next` holds the old one; being declared before the lock, it is destroyed after
// the unlock, so the release never runs under mutex_.
void CTesmondApp::SetRecorder(zelk::IRecorder* recorder) {
  zelk::Ref<zelk::IRecorder> next = zelk::share(recorder);
  std::lock_guard lock(mutex_);
  std::swap(recorder_, next);
}

// Same order as SetRecorder: the old disc is released once mutex_ is free.
void CTesmondApp::SetDisc(zelk::ICD* disc) {
  zelk::Ref<zelk::ICD> next = zelk::share(disc);
  std::lock_guard lock(mutex_);
  std::swap(disc_, next);
}

// The copy adds the caller's reference under the lock, so a SetDisc on another thread cannot
// release the disc in between.
zelk::Ref<zelk::ICD> CTesmondApp::GetDisc() const {
  std::lock_guard lock(mutex_);
  return disc_;
}

void CTesmondApp::SendReport(bool ask, const std::string& thoughts) {
  SendProblemReport(*this, ask, thoughts);
}

IUserDialogs& CTesmondApp::Dialogs() {
  return services_.dialogs ? *services_.dialogs : silentDialogs_;
}

IShell& CTesmondApp::Shell() {
  return services_.shell ? *services_.shell : desktopShell_;
}

// GetAppName returns a copy and has unlocked mutex_ by the time the box opens, so other threads
// can use the shared state while it is up.
void CTesmondApp::ShowMessage(const std::string& text, MessageIcon icon) {
  Dialogs().ShowMessage(GetAppName(), text, icon);
}

bool CTesmondApp::AskYesNo(const std::string& text, bool noIsDefault) {
  return Dialogs().AskYesNo(GetAppName(), text, noIsDefault);
}

std::unique_ptr<IPleaseWait> CTesmondApp::OpenPleaseWait(const std::string& text, uint32_t delayMs,
                                                         bool cancellable) {
  return Dialogs().OpenPleaseWait(text, delayMs, cancellable);
}

}  // namespace tesmond
