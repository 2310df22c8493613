// What the wizard asks of the user and tells them, apart from its pages:
// message boxes, yes/no questions and the please-wait box. The windowing
// layer implements it; logic and tests talk to it only through this face.
#pragma once

#include <cstdint>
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
