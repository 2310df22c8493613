// The selection dialog's window: two choices with their descriptions, Next,
// Exit and Help, and a window menu with Close and About. Everything it
// shows and does comes from CSelectionDlg.
#pragma once

#include <QDialog>
#include <QIcon>
#include <string>

#include "launcher/selection_dlg.h"

class QRadioButton;

namespace rivolet::ui {

class SelectionWindow final : public QDialog, public ISelectionView {
 public:
  SelectionWindow(CSelectionDlg& dialog, const QIcon& icon, QWidget* parent = nullptr);

  // Runs modally; how it ended (closing the window counts as Exit).
  SelectionResult Run();

  void EndDialog(SelectionResult result) override;
  void ShowAbout(const std::string& aboutText) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void StoreChoice();

  CSelectionDlg& dialog_;
  QRadioButton* audio_ = nullptr;
  QRadioButton* mp3Data_ = nullptr;
  SelectionResult result_ = kSelectionExit;
};

// The object name of a control: "ctrl" and its id.
QString ControlName(int id);

}  // namespace rivolet::ui
