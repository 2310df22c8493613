// The wizard's message boxes and its two small waiting boxes: the please-wait
// box (text 1026, Cancel 2) and the insert-disc box (message 1026, state 1023,
// Cancel 2). None of them blocks the window thread except the message boxes,
// which are modal as they always were.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "wizard/pages/message_boxes.h"

class QLabel;
class QPushButton;

namespace tesmond::qt {

void ShowMessageBox(QWidget* parent, const std::string& caption, pages::BoxIcon icon,
                    const std::string& text);
bool AskYesNoBox(QWidget* parent, const std::string& caption, const std::string& text,
                 bool defaultNo);

// A modeless box with a line of text and, when it may be cancelled, Cancel.
class PleaseWaitBox final : public QDialog {
 public:
  PleaseWaitBox(QWidget* parent, const std::string& text, const std::string& cancelText,
                std::function<void()> onCancel);
  ~PleaseWaitBox() override;

 protected:
  void reject() override;

 private:
  std::function<void()> onCancel_;
};

// Asks for an empty disc while a thread looks at the drive; window-modal but
// never waited on.
class InsertDiscBox final : public QDialog {
 public:
  InsertDiscBox(QWidget* parent, const std::string& title, const std::string& message,
                const std::string& cancelText, std::function<void()> onCancel);
  void SetState(const std::string& state);

 protected:
  void reject() override;

 private:
  QLabel* state_;
  std::function<void()> onCancel_;
};

}  // namespace tesmond::qt
