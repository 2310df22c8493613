// The write status page's window: the status log, the write progress and
// buffer bars, and the insert-disc box while the page waits for a disc. It is
// also the frame's page; while a preparation or a write runs, Exit reads
// Stop and goes to the page logic.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "wizard/pages/main_page.h"
#include "wizard/pages/write_status.h"
#include "wizard/qt/ui_poster.h"

class QGroupBox;
class QPlainTextEdit;
class QProgressBar;

namespace tesmond::qt {

class InsertDiscBox;

enum WriteStatusControl : int {
  kCtrlStatusLog = 1018,
  kCtrlProgress = 1019,
  kCtrlProgressGroup = 1020,
  kCtrlStatusGroup = 1021,
  kCtrlBuffer = 1022,
  kCtrlBufferGroup = 1023,
};

class WriteStatusPageWidget : public QWidget, public CMainPage, public pages::IWriteStatusView {
 public:
  WriteStatusPageWidget(pages::IWizardState& state, pages::IWizardSettings& settings,
                        pages::IWriteControl& control, QWidget* parent = nullptr);
  ~WriteStatusPageWidget() override;

  pages::WriteStatusPresenter* presenter() { return presenter_.get(); }

  // CMainPage
  bool Create(IWizardFrame& frame) override;
  std::string GetTitle() override { return title_; }
  bool OnSetActive() override;
  bool OnKillActive(bool forward) override;
  void OnExit() override;

  // IWriteStatusView
  void SetTexts(const pages::WriteStatusTexts& texts) override;
  void AppendStatusLine(const std::string& line) override;
  void SetProgress(int32_t percent) override;
  void SetBuffer(int32_t percent) override;
  void ShowMessage(pages::BoxIcon icon, const std::string& text) override;
  bool AskYesNo(const std::string& text, bool defaultNo) override;
  void ShowInsertDisc(const std::string& title, const std::string& message,
                      const std::string& cancelText) override;
  void SetInsertDiscState(const std::string& state) override;
  void CloseInsertDisc() override;

 private:
  QtUiQueue ui_;
  pages::IWizardState& state_;
  pages::IWizardSettings& settings_;
  pages::IWriteControl& control_;
  std::unique_ptr<pages::WriteStatusPresenter> presenter_;
  std::string title_;
  QGroupBox* progressGroup_;
  QGroupBox* statusGroup_;
  QGroupBox* bufferGroup_;
  QPlainTextEdit* log_;
  QProgressBar* progress_;
  QProgressBar* buffer_;
  InsertDiscBox* insertDisc_ = nullptr;
};

}  // namespace tesmond::qt
