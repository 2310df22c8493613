/*
 * Builds a small dialog with a wrapped, selectable text above an OK button that closes it as
 * accepted; Qt's parent ownership frees the widgets along with the dialog.
 */
#include "wizard/qt/about_dlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "wizard/qt/qt_text.h"

namespace tesmond::qt {

CAboutDlg::CAboutDlg(QWidget* parent, const std::string& caption, const std::string& text)
    : QDialog(parent) {
  setObjectName(QStringLiteral("CAboutDlg"));
  setWindowTitle(Q(caption));
  auto* label = new QLabel(Q(text), this);
  label->setObjectName(ControlName(1035));
  // Keeps Qt from detecting markup, so angle brackets in the text appear as written.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ctrl1"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(buttons);
}

}  // namespace tesmond::qt
