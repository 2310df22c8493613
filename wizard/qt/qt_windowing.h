// The wizard's windows as the application object reaches them: the frame
// with its three pages, run modally, and the message boxes and please-wait
// box of the start flow. The library registers both while it loads.
#pragma once

#include <memory>

#include "wizard/core/frame_runner.h"
#include "wizard/core/user_dialogs.h"

namespace tesmond::qt {

// A QApplication for the wizard when the host program has none; it stays for
// the life of the process, as the host may start the wizard again.
void EnsureApplication();

class QtFrameRunner final : public IFrameRunner {
 public:
  int RunFrame(CTesmondApp& app, const FrameStart& start) override;
};

class QtUserDialogs final : public IUserDialogs {
 public:
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;
  bool AskYesNo(const std::string& caption, const std::string& text, bool noIsDefault) override;
  // The start flow's work runs on the window thread between the box's
  // questions, so the box appears (after its delay) and answers Cancel
  // whenever the work asks whether it was cancelled. A single long call
  // runs on a worker instead, with the window thread's event loop going on.
  std::unique_ptr<IPleaseWait> OpenPleaseWait(const std::string& text, uint32_t delayMs,
                                              bool cancellable) override;
};

}  // namespace tesmond::qt
