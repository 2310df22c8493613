// The launcher's windows in Qt: the selection dialog and message boxes whose
// caption is the application's title.
#pragma once

#include <QIcon>
#include <string>

#include "launcher/rivolet_app.h"

namespace rivolet::ui {

class QtLauncherUi final : public ILauncherUi {
 public:
  // `iconPath`: the launcher's icon file, or empty.
  explicit QtLauncherUi(const std::string& iconPath);

  SelectionResult RunSelectionDialog(CSelectionDlg& dialog) override;
  void ShowError(const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  bool AskYesNo(const std::string& text) override;

 private:
  QIcon icon_;
};

}  // namespace rivolet::ui
