// The wizard's frame window: the pages one above the other in one place,
// Help, Back, Next and Exit under them, and a menu with Close, Send Report
// and About in place of the system menu's items. A thin view over CMainDlg.
#pragma once

#include <QDialog>
#include <map>
#include <memory>

#include "wizard/pages/main_dlg.h"

class QAction;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace tesmond::qt {

// Control ids of the frame.
enum FrameControl : int {
  kCtrlFrameNext = 1008,
  kCtrlFrameExit = 1009,
  kCtrlFrameBack = 1010,
  kCtrlFrameHelp = 1011,
  kCtrlPlaceholder = 1012,
  kMenuAbout = 1024,
  kMenuSendReport = 1040,
};

// Where the frame opens: at the size its pages want (`wanted`, without the
// window system's decoration), but never more than the screen's free area
// (`available`, decoration included), centred on that area.
QRect FrameGeometry(const QSize& wanted, const QRect& available, const QMargins& decoration);

class MainDlgWindow final : public QDialog, public IMainDlgView {
 public:
  MainDlgWindow(MainDlgServices services, std::string caption, QWidget* parent = nullptr);
  ~MainDlgWindow() override;

  CMainDlg& frame() { return *frame_; }
  // Adds a page's window and logic, in page order, before Start.
  void AddPage(QWidget* view, CMainPage* page);
  // Makes the pages and shows the first one.
  void Start();
  // Sizes and places the frame on its screen, once its pages are made: the
  // size its pages want, at least the usual one, within the screen.
  void FitToScreen();

  // IMainDlgView
  void SetButtonText(int which, const std::string& text) override;
  void ShowButton(int which, bool visible) override;
  void EnableButton(int which, bool enable) override;
  void EnableClose(bool enable) override;
  void SetTitle(const std::string& title) override;
  void ShowPage(int index, bool show) override;
  void ShowMessage(const std::string& text) override;
  void ShowAbout(const std::string& text) override;
  void EndDialog(int result) override;

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QPushButton* Button(int which) const;

  std::string caption_;
  std::unique_ptr<CMainDlg> frame_;
  QStackedWidget* pages_;
  QScrollArea* pageArea_;
  std::map<int, QPushButton*> buttons_;
  QToolButton* menuButton_ = nullptr;
  QAction* closeAction_;
  std::vector<QWidget*> views_;
  bool ending_ = false;
};

}  // namespace tesmond::qt
