// What the wizard asks of the user and tells them, apart from its pages:
// message boxes, yes/no questions and the please-wait box. The windowing
// layer implements it; logic and tests talk to it only through this face.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tesmond {

enum class MessageIcon { kNone, kInformation, kExclamation, kQuestion };

// One please-wait box: shown by the windowing layer only when the work takes
// longer than its delay; closed when the object goes.
class IPleaseWait {
 public:
  virtual ~IPleaseWait() = default;
  // The user pressed Cancel (only a cancellable box offers it).
  virtual bool IsCancelled() = 0;
  // Runs `work` on a thread of its own and returns once it has ended. The
  // window thread meanwhile goes on drawing, running its timers and queued
  // calls, and the box appears after its delay; the user's clicks and keys
  // wait until the work is done, so nothing else starts under it. For one
  // call that cannot ask IsCancelled between steps, such as a scan of the
  // drives that lasts as long as the slowest unit takes to answer.
  virtual void RunOnWorker(const std::function<void()>& work) = 0;
};

class IUserDialogs {
 public:
  virtual ~IUserDialogs() = default;
  // A modal box with OK; `caption` is the application name.
  virtual void ShowMessage(const std::string& caption, const std::string& text,
                           MessageIcon icon) = 0;
  // A modal Yes/No question; true for Yes. `noIsDefault` preselects No.
  virtual bool AskYesNo(const std::string& caption, const std::string& text, bool noIsDefault) = 0;
  virtual std::unique_ptr<IPleaseWait> OpenPleaseWait(const std::string& text, uint32_t delayMs,
                                                      bool cancellable) = 0;
};

// Shows nothing: every question is answered No and no box is ever
// cancelled. What a run without a windowing layer uses.
class SilentDialogs final : public IUserDialogs {
 public:
  void ShowMessage(const std::string& caption, const std::string& text, MessageIcon icon) override;
  bool AskYesNo(const std::string&, const std::string&, bool) override { return false; }
  std::unique_ptr<IPleaseWait> OpenPleaseWait(const std::string& text, uint32_t delayMs,
                                              bool cancellable) override;
};

}  // namespace tesmond
