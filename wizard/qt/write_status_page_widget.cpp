/*
 * Shows a write as it runs: a progress bar, a status log, a buffer bar and a box that asks for a
 * disc. The presenter made in Create does the work and calls back into this widget to update them.
 * Create has to come before activation, leaving and exit, which use the presenter unchecked. At
 * most one insert-disc box is current, and insertDisc_ is null when there is none.
 */
#include "wizard/qt/write_status_page_widget.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include "wizard/qt/message_boxes.h"
#include "wizard/qt/qt_text.h"

namespace tesmond::qt {

WriteStatusPageWidget::WriteStatusPageWidget(pages::IWizardState& state,
                                             pages::IWizardSettings& settings,
                                             pages::IWriteControl& control, QWidget* parent)
    : QWidget(parent), ui_(this), state_(state), settings_(settings), control_(control) {
  setObjectName(QStringLiteral("CWriteStatusDlg"));
  auto group = [this](int id) {
    auto* g = new QGroupBox(this);
    g->setObjectName(ControlName(id));
    return g;
  };
  auto bar = [](int id, QWidget* parent) {
    auto* b = new QProgressBar(parent);
    b->setObjectName(ControlName(id));
    b->setRange(0, 100);
    b->setValue(0);
    return b;
  };
  progressGroup_ = group(kCtrlProgressGroup);
  statusGroup_ = group(kCtrlStatusGroup);
  bufferGroup_ = group(kCtrlBufferGroup);
  progress_ = bar(kCtrlProgress, progressGroup_);
  buffer_ = bar(kCtrlBuffer, bufferGroup_);
  log_ = new QPlainTextEdit(statusGroup_);
  log_->setObjectName(ControlName(kCtrlStatusLog));
  log_->setReadOnly(true);
  log_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Window text on window background, also while read-only.
  QPalette palette = log_->palette();
  palette.setColor(QPalette::Base, palette.color(QPalette::Window));
  palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
  log_->setPalette(palette);
  (new QVBoxLayout(progressGroup_))->addWidget(progress_);
  (new QVBoxLayout(statusGroup_))->addWidget(log_);
  (new QVBoxLayout(bufferGroup_))->addWidget(buffer_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(progressGroup_);
  // The stretch factor gives the log the spare height; the two bars keep theirs.
  layout->addWidget(statusGroup_, 1);
  layout->addWidget(bufferGroup_);
}

WriteStatusPageWidget::~WriteStatusPageWidget() {
  // The logic ends and joins its threads while the window can still take
  // what they report.
  presenter_.reset();
  // Still set only if the box was never closed: CloseInsertDisc clears the pointer and leaves that
  // box to deleteLater, so no box is deleted twice.
  delete insertDisc_;
}

bool WriteStatusPageWidget::Create(IWizardFrame& frame) {
  presenter_ =
      std::make_unique<pages::WriteStatusPresenter>(ui_, *this, frame, state_, settings_, control_);
  return true;
}

bool WriteStatusPageWidget::OnSetActive() {
  presenter_->OnSetActive();
  return true;
}

bool WriteStatusPageWidget::OnKillActive(bool forward) {
  return presenter_->OnKillActive(forward);
}

void WriteStatusPageWidget::OnExit() {
  presenter_->OnExit();
}

void WriteStatusPageWidget::SetTexts(const pages::WriteStatusTexts& texts) {
  title_ = texts.title;
  progressGroup_->setTitle(Q(texts.progressDesc));
  statusGroup_->setTitle(Q(texts.statusDesc));
  bufferGroup_->setTitle(Q(texts.bufferDesc));
}

void WriteStatusPageWidget::AppendStatusLine(const std::string& line) {
  log_->appendPlainText(Q(line));
  // The last five lines at the top of the view, as far as it scrolls.
  const int lines = log_->document()->blockCount();
  // This scroll bar counts lines, not pixels, and without wrapping a block is one line. With 12
  // lines the value is 7, which puts the eighth line on top; with 3 it is 0. The scroll bar itself
  // limits a value beyond its maximum.
  log_->verticalScrollBar()->setValue(std::max(lines - 5, 0));
}

// QProgressBar ignores a value outside its range, so an unclamped 104 would leave the bar where it
// was instead of at 100.
void WriteStatusPageWidget::SetProgress(int32_t percent) {
  progress_->setValue(std::clamp(percent, 0, 100));
}

void WriteStatusPageWidget::SetBuffer(int32_t percent) {
  buffer_->setValue(std::clamp(percent, 0, 100));
}

void WriteStatusPageWidget::ShowMessage(pages::BoxIcon icon, const std::string& text) {
  ShowMessageBox(window(), state_.GetAppName(), icon, text);
}

bool WriteStatusPageWidget::AskYesNo(const std::string& text, bool defaultNo) {
  return AskYesNoBox(window(), state_.GetAppName(), text, defaultNo);
}

// An earlier box is closed first, so its pointer is not lost. The callback just reports Cancel to
// the presenter and does not close the box.
void WriteStatusPageWidget::ShowInsertDisc(const std::string& title, const std::string& message,
                                           const std::string& cancelText) {
  CloseInsertDisc();
  insertDisc_ = new InsertDiscBox(window(), title, message, cancelText, [this] {
    if (presenter_)
      presenter_->OnInsertDiscCancel();
  });
  insertDisc_->show();
}

void WriteStatusPageWidget::SetInsertDiscState(const std::string& state) {
  if (insertDisc_)
    insertDisc_->SetState(state);
}

void WriteStatusPageWidget::CloseInsertDisc() {
  if (!insertDisc_)
    return;
  // The member is cleared before the box is hidden, so calls arriving from then on find no box.
  // Deletion is deferred because the presenter may close the box from within its own Cancel
  // callback, and deleting it there would destroy the object whose code is still running.
  InsertDiscBox* box = std::exchange(insertDisc_, nullptr);
  box->hide();
  box->deleteLater();
}

}  // namespace tesmond::qt
