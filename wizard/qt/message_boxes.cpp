/*
 * Shows the wizard's messages and questions in boxes that run their own event loop until answered,
 * and builds two small waiting dialogs for the caller to show. In the waiting dialogs the Cancel
 * button, Escape and the window's close button all end in reject, which each class overrides to
 * pass the cancel on to the caller's callback. Message texts are shown as plain text.
 */
#include "wizard/qt/message_boxes.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "wizard/qt/qt_text.h"

namespace tesmond::qt {
namespace {

// kNone, like a value outside the enum, leaves the switch and gives a box without an icon.
QMessageBox::Icon IconOf(pages::BoxIcon icon) {
  switch (icon) {
    case pages::BoxIcon::kInformation:
      return QMessageBox::Information;
    case pages::BoxIcon::kExclamation:
      return QMessageBox::Warning;
    case pages::BoxIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

// The button is made even when it is not to be seen. The row comes back without a parent, so the
// caller must add it to a layout, which then owns it.
QHBoxLayout* CancelRow(QDialog* box, const std::string& cancelText, bool visible) {
  auto* cancel = new QPushButton(Q(cancelText), box);
  cancel->setObjectName(ControlName(2));
  cancel->setVisible(visible);
  QObject::connect(cancel, &QPushButton::clicked, box, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(cancel);
  row->addStretch(1);
  return row;
}

// Texts name files of the player's playlist and units' own names; as rich
// text a name could drop its characters and line breaks or offer a link.
QLabel* PlainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(Q(text), parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

void ShowMessageBox(QWidget* parent, const std::string& caption, pages::BoxIcon icon,
                    const std::string& text) {
  QMessageBox box(IconOf(icon), Q(caption), Q(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

// Only Yes gives true; Escape or closing the box counts as No, whichever button is the default.
bool AskYesNoBox(QWidget* parent, const std::string& caption, const std::string& text,
                 bool defaultNo) {
  QMessageBox box(QMessageBox::Question, Q(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(defaultNo ? QMessageBox::No : QMessageBox::Yes);
  return box.exec() == QMessageBox::Yes;
}

// Override cursors form a stack shared by the whole application: one is pushed here and popped in
// the destructor, so a cancelled box that is only hidden keeps the wait cursor until it is
// deleted.
PleaseWaitBox::PleaseWaitBox(QWidget* parent, const std::string& text,
                             const std::string& cancelText, std::function<void()> onCancel)
    : QDialog(parent), onCancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("CPleaseWaitDlg"));
  setWindowTitle(QApplication::applicationDisplayName());
  auto* label = PlainLabel(text, this);
  label->setObjectName(ControlName(1026));
  label->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  // The test reads the member, as the parameter was moved from above.
  layout->addLayout(CancelRow(this, cancelText, static_cast<bool>(onCancel_)));
  setCursor(Qt::WaitCursor);
  QApplication::setOverrideCursor(Qt::WaitCursor);
}

PleaseWaitBox::~PleaseWaitBox() {
  QApplication::restoreOverrideCursor();
}

void PleaseWaitBox::reject() {
  // Without Cancel the box cannot be closed; it goes when the work ends.
  if (!onCancel_)
    return;
  QDialog::reject();
  onCancel_();
}

InsertDiscBox::InsertDiscBox(QWidget* parent, const std::string& title, const std::string& message,
                             const std::string& cancelText, std::function<void()> onCancel)
    : QDialog(parent), onCancel_(std::move(onCancel)) {
  setObjectName(QStringLiteral("CPleaseInsertDlg"));
  setWindowTitle(Q(title));
  auto* text = PlainLabel(message, this);
  text->setObjectName(ControlName(1026));
  text->setAlignment(Qt::AlignCenter);
  state_ = PlainLabel({}, this);
  state_->setObjectName(ControlName(1023));
  state_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(state_);
  layout->addLayout(CancelRow(this, cancelText, true));
  setWindowModality(Qt::WindowModal);
}

void InsertDiscBox::SetState(const std::string& state) {
  state_->setText(Q(state));
}

// Unlike the please-wait box this one can always be closed; without a callback nobody is told.
void InsertDiscBox::reject() {
  QDialog::reject();
  if (onCancel_)
    onCancel_();
}

}  // namespace tesmond::qt
