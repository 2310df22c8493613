// The launcher application: loads the wizard library, chooses the language,
// and shows the selection dialog until the user leaves it, starting the
// audio CD wizard or the MP3 data CD program. No toolkit in here: the
// windows come through ILauncherUi.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "launcher/launcher_shell.h"
#include "launcher/selection_dlg.h"
#include "launcher/wizard_library.h"

namespace rivolet {

class ILauncherUi {
 public:
  virtual ~ILauncherUi() = default;
  // Shows the selection dialog modally over its logic; how it ended.
  virtual SelectionResult RunSelectionDialog(CSelectionDlg& dialog) = 0;
  // A message box with the stop icon.
  virtual void ShowError(const std::string& text) = 0;
  // A plain message box.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;
};

struct LauncherServices {
  ILauncherUi* ui = nullptr;
  // Null: the desktop's.
  ILauncherShell* shell = nullptr;
  // Empty: the settings store's own folder.
  std::string settingsDirectory;
  // Where the launcher's program file lies, with the wizard library and the
  // "lang" folder beside it. Empty: the running program's folder.
  std::string programDirectory;
  // The real launcher never unloads the wizard library; tests do.
  bool keepWizardLoaded = true;
};

inline constexpr const char* kLauncherIconFile = "rivolet.png";

class CRivoletApp {
 public:
  explicit CRivoletApp(LauncherServices services);

  // The launcher's whole life, with its command line (without the program
  // name). 0, or 1 when the wizard library could not be loaded.
  int InitInstance(const std::vector<std::string>& arguments);

  const std::string& GetLanguage() const { return language_; }
  const std::string& GetHelpFile() const { return helpFile_; }
  const std::string& GetAboutText() const { return aboutText_; }
  // The help file in the desktop's program; nothing when there is none.
  void ShowHelp(std::string_view topic);

 private:
  void ChooseLanguage(const std::string& defaultLanguage, const std::string& hostLanguage);
  // One wizard run; true when the selection dialog is to come back.
  bool RunAudioCdWizard(const std::vector<std::string>& arguments);
  // The MP3 data CD choice; true when the data CD program was started.
  bool RunDataCdProgram(const std::string& program, const std::vector<std::string>& arguments,
                        const std::string& downloadUrl);

  LauncherServices services_;
  DesktopLauncherShell desktopShell_;
  ILauncherShell* shell_;
  WizardLibrary wizard_;
  std::string language_;
  std::string helpFile_;
  std::string aboutText_;
  std::string iconPath_;
};

}  // namespace rivolet
