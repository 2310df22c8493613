// A page of the wizard and what it may ask of the frame that shows it. The
// page's logic lives here with no window in it; its window is a thin view.
#pragma once

#include <string>

#include "wizard/pages/frame_control.h"

namespace tesmond {

// Frame buttons, also the bits of the override flags (the page handles the
// button itself while its bit is set). Help is always visible.
enum FrameButton : int {
  kButtonExit = pages::kButtonExit,
  kButtonBack = pages::kButtonBack,
  kButtonNext = pages::kButtonNext,
  kButtonHelp = pages::kButtonHelp,
};

// What a page may ask of its frame.
using IWizardFrame = pages::IFrameControl;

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
  // Next on this page starts writing a disc: it takes a click (or the
  // focused button's own key), never Enter, which may be held or meant for
  // the page before.
  virtual bool NextStartsWrite() { return false; }
  virtual void OnBack() {}
  virtual void OnNext() {}
  virtual void OnHelp() {}
  virtual void OnExit() {}
};

}  // namespace tesmond
