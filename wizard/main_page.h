// A page of the wizard and what it may ask of the frame that shows it. The
// page's logic lives here with no window in it; its window is a thin view.
#pragma once

#include <string>

namespace tesmond {

// Frame buttons, also the bits of the override flags (the page handles the
// button itself while its bit is set). Help is always visible.
enum FrameButton : int {
  kButtonExit = 1,
  kButtonBack = 2,
  kButtonNext = 4,
  kButtonHelp = 8,
};

class IWizardFrame {
 public:
  virtual void SetHelpTopic(const std::string& topic) = 0;
  // Exit, Back and Next visible by their bits; Help always.
  virtual void ShowButtons(int mask) = 0;
  virtual void EnableButton(int which, bool enable) = 0;
  virtual void SetButtonText(int which, const std::string& text) = 0;
  virtual void SetOverride(int bit, bool on) = 0;
  virtual void ResetButtonTexts() = 0;
  // While set, the computer neither suspends nor starts the screen saver.
  virtual void SetWriting(bool writing) = 0;

 protected:
  ~IWizardFrame() = default;
};

class CMainPage {
 public:
  virtual ~CMainPage() = default;

  // The page learns its frame; false when the page cannot be made.
  virtual bool Create(IWizardFrame& /*frame*/) { return false; }
  // The caption the frame shows while the page is current.
  virtual std::string GetTitle() { return {}; }
  virtual bool OnSetActive() { return true; }
  // The page is left (forward: by Next); false keeps it.
  virtual bool OnKillActive(bool /*forward*/) { return true; }
  // Index of the next page; -1 for the one after this.
  virtual int GetNextPage() { return -1; }
  virtual bool CanGoNext() { return true; }
  virtual void OnBack() {}
  virtual void OnNext() {}
  virtual void OnHelp() {}
  virtual void OnExit() {}
};

}  // namespace tesmond
