/*
 * Runs the launcher from start to exit: InitInstance loads the wizard library, picks the language,
 * and loops over the selection dialog, sending each Next to the data CD program or to the wizard.
 * The language, About text and icon path are worked out once, kept in members and handed to the
 * wizard with each run. The branch taken decides whether the dialog returns: a started data CD
 * program or a wizard exit code of 0 ends the loop.
 */
#include "launcher/rivolet_app.h"

#include <sys/stat.h>

#include "launcher/command_line.h"
#include "launcher/launcher_settings.h"
#include "launcher/wizard_handover.h"
#include "platform/dynamic_library.h"
#include "platform/settings_store.h"
#include "wizard/lang/language_pack_list.h"

namespace rivolet {

using tesmond::LangText;

namespace {

constexpr std::string_view kPlaylistOption = "-p";
constexpr std::string_view kLangFolder = "lang";
constexpr std::string_view kHelpExtension = ".html";
// Every load failure of the launcher is told under this key.
constexpr std::string_view kLoadFailureKey = "Rivolet.Rivolet";

// What to do about a wizard library that did not load: the pieces find each
// other only side by side.
std::string WizardLibraryAdvice() {
  return LangText("Rivolet.KeepWizardBeside",
                  "Keep libtesmond.so, libzelk.so and the MSG folder beside rivolet, or install "
                  "the program again. In a build, run the rivolet in the build's bin folder.");
}

// stat follows symbolic links, so a link to a file passes; a folder, or a path that cannot be
// examined, does not.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Member order matters: services_ is declared before shell_, so shell_ is set from the filled
// member and not from the emptied parameter. The ui pointer has no fallback and must be set by the
// caller.
CRivoletApp::CRivoletApp(LauncherServices services)
    : services_(std::move(services)), shell_(services_.shell ? services_.shell : &desktopShell_) {
  if (services_.programDirectory.empty())
    services_.programDirectory = platform::ProgramDirectory();
  if (services_.keepWizardLoaded)
    wizard_.KeepLoaded();
}

int CRivoletApp::InitInstance(const std::vector<std::string>& arguments) {
  const platform::SettingsStore store = services_.settingsDirectory.empty()
                                            ? platform::SettingsStore()
                                            : platform::SettingsStore(services_.settingsDirectory);
  const LauncherSettings settings(store);
  const std::string& folder = services_.programDirectory;
  // Only the result is kept here. The error waits until ChooseLanguage has loaded the packs, so
  // that LangText can give it in the user's language.
  const bool wizardLoaded = wizard_.Load(folder + "/" + kWizardLibraryFileName);

  const std::string defaultLanguage = settings.ReadDefaultLanguage();
  ChooseLanguage(defaultLanguage, settings.GetHostPlayerLanguage(defaultLanguage));
  const std::string icon = folder + "/" + kLauncherIconFile;
  iconPath_ = IsRegularFile(icon) ? icon : std::string();

  if (!wizardLoaded) {
    services_.ui->ShowError(LangText(kLoadFailureKey, "Could not load libtesmond.so") + "\n" +
                            wizard_.GetError() + "\n" + WizardLibraryAdvice());
    return 1;
  }
  aboutText_ = BuildAboutText(wizard_.GetAboutMessage(), kAppTitle);

  // One dialog object serves all rounds of the loop, so the choice made last is preselected when
  // the window comes back.
  CSelectionDlg dialog(aboutText_, [this](std::string_view topic) { ShowHelp(topic); });
  while (services_.ui->RunSelectionDialog(dialog) == kSelectionNext) {
    const std::string program = settings.GetDataCdProgramPath();
    if (dialog.GetChoice() == kChoiceMp3DataCd) {
      if (RunDataCdProgram(program, arguments, settings.ReadDownloadUrl()))
        break;
    } else if (!RunAudioCdWizard(arguments)) {
      // A wizard without its entry points also ends the loop here, after its error box, and the
      // launcher still returns 0.
      break;
    }
  }
  return 0;
}

void CRivoletApp::ChooseLanguage(const std::string& defaultLanguage,
                                 const std::string& hostLanguage) {
  tesmond::CLanguagePackList& packs = tesmond::LanguagePacks();
  packs.LoadFolder(services_.programDirectory + "/" + std::string(kLangFolder) + "/");
  language_ = hostLanguage;
  // The packs must be loaded before this search. A current index below 0 means that no pack
  // matched, and the default language takes over: with "german" from the host player, no such pack
  // and "english" as default, language_ becomes "english". The default is kept as the name even
  // when it has no pack either.
  packs.SetCurrent(packs.FindLanguage(language_));
  if (packs.GetCurrent() < 0) {
    packs.SetCurrent(packs.FindLanguage(defaultLanguage));
    language_ = defaultLanguage;
  }
  // The language comes from settings and pack files: it names the help file
  // only when it is a plain file name.
  const std::string helpName = language_ + std::string(kHelpExtension);
  // "english" gives lang/english.html in the program folder; a name such as "../x" gives an empty
  // path, which ShowHelp treats as no help.
  helpFile_ = IsPlainFileName(language_)
                  ? services_.programDirectory + "/" + std::string(kLangFolder) + "/" + helpName
                  : std::string();
}

void CRivoletApp::ShowHelp(std::string_view) {
  // The desktop's browser opens the page itself; a page cannot be opened at
  // a topic through it.
  if (!helpFile_.empty() && IsRegularFile(helpFile_))
    shell_->OpenFile(helpFile_);
}

// Only a successful start ends the launcher. A failed start, a No and an opened download page all
// return false and bring the dialog back.
bool CRivoletApp::RunDataCdProgram(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::string& downloadUrl) {
  if (!program.empty()) {
    // The data CD program gets the launcher's whole command line, while the wizard is given only
    // the value of "-p".
    if (shell_->StartProgram(program, arguments))
      return true;
    services_.ui->ShowMessage(
        LangText("RivoletApp.UnableToLaunchFlarexAdd", "Could not launch Flarex!"));
    return false;
  }
  if (services_.ui->AskYesNo(LangText("RivoletApp.FlarexNotInstalled",
                                      "Flarex! DataCD is currently not installed. Do you want "
                                      "to download it?")) &&
      !shell_->OpenUrl(downloadUrl)) {
    // No address set, or one the desktop would not open: a Yes that does
    // nothing would leave the user guessing.
    std::string text =
        LangText("RivoletApp.DownloadPageNotOpened", "The download page could not be opened.");
    if (!downloadUrl.empty())
      text += "\n" + downloadUrl;
    services_.ui->ShowMessage(text);
  }
  return false;
}

bool CRivoletApp::RunAudioCdWizard(const std::vector<std::string>& arguments) {
  // Both functions are required before anything runs: the results that one hands out must go back
  // through the other.
  const StartFlarexFn startFlarex = wizard_.GetStartFlarex();
  const FreeFlarexResultsFn freeFlarexResults = wizard_.GetFreeFlarexResults();
  if (!startFlarex || !freeFlarexResults) {
    services_.ui->ShowError(
        LangText(kLoadFailureKey, "libtesmond.so is invalid") + "\n" +
        LangText("Rivolet.WizardLacksStart", "It lacks StartFlarex or FreeFlarexResults.") + "\n" +
        WizardLibraryAdvice());
    return false;
  }
  StartParams params;
  params.BuildStartParams(GetCommandLineOption(arguments, kPlaylistOption), language_, aboutText_,
                          iconPath_);
  // A notice does not stop the run; the wizard starts afterwards either way.
  if (!params.GetNotice().empty())
    services_.ui->ShowMessage(params.GetNotice());
  FlarexResults* results = nullptr;
  startFlarex(&params.GetRecord(), &results);
  // The exit code is copied out before the results are freed. Results left null count as 0, which
  // closes the launcher; any other code, such as 2, brings the selection dialog back.
  const int32_t exitCode = results ? results->exitCode : 0;
  // The wizard works from this record during the call, so its paths are released only once
  // startFlarex has returned.
  params.FreeStartParamsPaths();
  freeFlarexResults(results);
  return exitCode != 0;
}

}  // namespace rivolet
