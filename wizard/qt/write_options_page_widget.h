// The write options page's window: recorder and speed lists, the four option
// boxes and the advanced options group, drawn from the page logic's screen.
// It is also the frame's page, handing each call to the logic.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "wizard/pages/main_page.h"
#include "wizard/pages/write_options.h"
#include "wizard/qt/ui_poster.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace tesmond::qt {

class PleaseWaitBox;

// Control ids of the page.
enum WriteOptionsControl : int {
  kCtrlRecorders = 1011,
  kCtrlRecorderLabel = 1012,
  kCtrlSpeeds = 1013,
  kCtrlSpeedLabel = 1014,
  kCtrlDao = 1015,
  kCtrlSimulation = 1016,
  kCtrlBufferData = 1017,
  kCtrlAutoOptions = 1018,
  kCtrlAdvanced = 1032,
};

class WriteOptionsPageWidget : public QWidget, public CMainPage, public pages::IWriteOptionsView {
 public:
  WriteOptionsPageWidget(pages::IWizardState& state, pages::IWizardSettings& settings,
                         QWidget* parent = nullptr);
  ~WriteOptionsPageWidget() override;

  pages::WriteOptionsPresenter* presenter() { return presenter_.get(); }

  // CMainPage
  bool Create(IWizardFrame& frame) override;
  std::string GetTitle() override;
  bool OnSetActive() override;
  bool OnKillActive(bool forward) override;
  bool NextStartsWrite() override { return true; }

  // IWriteOptionsView
  void Render(const pages::WriteOptionsScreen& screen) override;
  void ShowMessage(pages::BoxIcon icon, const std::string& text) override;
  bool AskYesNo(const std::string& text, bool defaultNo) override;
  void ShowPleaseWait(const std::string& text, const std::string& cancelText,
                      bool cancellable) override;
  void ClosePleaseWait() override;

 protected:
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OpenWaitBox();
  void CloseWaitBox();

  QtUiQueue ui_;
  pages::IWizardState& state_;
  pages::IWizardSettings& settings_;
  std::unique_ptr<pages::WriteOptionsPresenter> presenter_;
  QComboBox* recorders_;
  QComboBox* speeds_;
  QLabel* recorderLabel_;
  QLabel* speedLabel_;
  QLabel* problem_;
  QCheckBox* dao_;
  QCheckBox* simulation_;
  QCheckBox* bufferData_;
  QCheckBox* autoOptions_;
  QGroupBox* advanced_;
  PleaseWaitBox* pleaseWait_ = nullptr;
  // The enumeration's box is wanted, shown or not (its page may be hidden).
  bool waiting_ = false;
  std::string waitText_;
  std::string waitCancelText_;
};

}  // namespace tesmond::qt
