// The wizard's frame: one window with Help, Back, Next and Exit over the
// current page, a history of the pages left forward for Back, and the ending
// of the wizard with its result code. The window itself is a view.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "wizard/pages/main_page.h"

namespace tesmond {

// The frame's results, as the control ids of the buttons that end it.
enum FrameResult : int {
  kResultOk = 1,
  kResultExit = 1009,
  kResultBack = 1010,  // Back on the first page with no history
};

class IMainDlgView {
 public:
  virtual void SetButtonText(int which, const std::string& text) = 0;
  virtual void ShowButton(int which, bool visible) = 0;
  virtual void EnableButton(int which, bool enable) = 0;
  // Closing the window (its close box, Escape and the menu's Close).
  virtual void EnableClose(bool enable) = 0;
  virtual void SetTitle(const std::string& title) = 0;
  // Shows, enables and focuses the page, or hides and disables it.
  virtual void ShowPage(int index, bool show) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void ShowAbout(const std::string& text) = 0;
  virtual void EndDialog(int result) = 0;

 protected:
  ~IMainDlgView() = default;
};

// Keeps the computer awake while a disc is written; best effort.
class ISleepInhibitor {
 public:
  virtual ~ISleepInhibitor() = default;
  virtual void Inhibit() = 0;
  virtual void Release() = 0;
};

struct MainDlgServices {
  std::function<void(const std::string& topic)> showHelp;
  std::function<void()> sendReport;
  std::function<std::string()> aboutText;
  ISleepInhibitor* inhibitor = nullptr;
};

class CMainDlg final : public IWizardFrame {
 public:
  CMainDlg(IMainDlgView& view, MainDlgServices services);

  void AddPage(CMainPage* page);
  // Button texts, the pages, and the start page.
  void Init();
  // Leaves the current page (a page that refuses keeps it) and makes index
  // current; -1 leaves no page current. False when the current page stayed.
  bool SelectPage(int index, bool forward);

  void OnNextButton();
  void OnBackButton();
  void OnExitButton();
  void OnHelpButton();
  // Enter acts as Next, when Next can be pressed and does not start a write.
  void OnEnter();
  // Escape and closing the window go the way of Exit, so that a page that
  // handles Exit (a write running) decides.
  void OnClose();
  void OnAbout();
  void OnSendReport();

  int current() const { return current_; }
  const std::vector<int>& history() const { return history_; }
  bool writing() const { return writing_; }
  bool IsButtonVisible(int which) const { return (visible_ & which) != 0; }
  bool IsButtonEnabled(int which) const { return (enabled_ & which) != 0; }

  // IWizardFrame
  void SetHelpTopic(const std::string& topic) override { helpTopic_ = topic; }
  void ShowButtons(int mask) override;
  void EnableButton(int which, bool enable) override;
  void SetButtonText(int which, const std::string& text) override;
  void SetOverride(int bit, bool on) override;
  void ResetButtonTexts() override;
  void SetWriting(bool writing) override;

 private:
  void UpdateClose();
  CMainPage* Page(int index) const;

  IMainDlgView& view_;
  MainDlgServices services_;
  std::vector<CMainPage*> pages_;
  std::vector<bool> created_;
  std::vector<int> history_;
  int current_ = -1;
  int start_ = -1;
  int overrides_ = 0;
  int visible_ = kButtonExit | kButtonBack | kButtonNext | kButtonHelp;
  int enabled_ = kButtonExit | kButtonBack | kButtonNext | kButtonHelp;
  std::string helpTopic_;
  bool writing_ = false;
  bool ended_ = false;
};

}  // namespace tesmond
