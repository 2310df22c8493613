/*
 * Puts the launcher's requests on screen with Qt and blocks until the user has answered. Message
 * boxes share one helper, and the selection dialog gets a new window for each showing over the
 * caller's logic object.
 */
#include "launcher/ui/qt_launcher_ui.h"

#include <QFileInfo>
#include <QMessageBox>

#include "launcher/ui/selection_window.h"
#include "launcher/wizard_handover.h"

namespace rivolet::ui {

namespace {

int ShowBox(QMessageBox::Icon icon, const std::string& text, QMessageBox::StandardButtons buttons,
            const QIcon& windowIcon) {
  QMessageBox box(icon, QString::fromStdString(std::string(kAppTitle)),
                  QString::fromStdString(text), buttons);
  box.setObjectName("messageBox");
  // Messages carry loader errors and addresses, which must appear literally and not as rich text.
  box.setTextFormat(Qt::PlainText);
  if (!windowIcon.isNull())
    box.setWindowIcon(windowIcon);
  return box.exec();
}

}  // namespace

QtLauncherUi::QtLauncherUi(const std::string& iconPath) {
  // A missing file leaves icon_ null, and the windows then set no icon.
  if (!iconPath.empty() && QFileInfo::exists(QString::fromStdString(iconPath)))
    icon_ = QIcon(QString::fromStdString(iconPath));
}

SelectionResult QtLauncherUi::RunSelectionDialog(CSelectionDlg& dialog) {
  SelectionWindow window(dialog, icon_);
  return window.Run();
}

void QtLauncherUi::ShowError(const std::string& text) {
  ShowBox(QMessageBox::Critical, text, QMessageBox::Ok, icon_);
}

void QtLauncherUi::ShowMessage(const std::string& text) {
  ShowBox(QMessageBox::NoIcon, text, QMessageBox::Ok, icon_);
}

bool QtLauncherUi::AskYesNo(const std::string& text) {
  // Anything but an explicit Yes counts as No, closing the box included.
  return ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No, icon_) ==
         QMessageBox::Yes;
}

}  // namespace rivolet::ui
