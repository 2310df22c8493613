// The please-wait box: a piece of work runs on a thread of its own while the
// window thread goes on drawing; the box appears only when the work takes
// longer than its delay, may offer Cancel, and closes when the work ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "wizard/pages/cancel_signal.h"
#include "wizard/pages/ui_queue.h"

namespace tesmond::pages {

class IPleaseWaitView {
 public:
  virtual ~IPleaseWaitView() = default;
  // A modeless box with the text and, when cancellable, a Cancel button
  // ("Global.CancelButton.") that calls PleaseWait::Cancel; the wait cursor
  // over it.
  virtual void ShowPleaseWait(const std::string& text, const std::string& cancelText,
                              bool cancellable) = 0;
  virtual void ClosePleaseWait() = 0;
};

class PleaseWait {
 public:
  using Work = std::function<void(const CancelSignal& cancelled)>;

  PleaseWait(IUiQueue& ui, IPleaseWaitView& view) : ui_(ui), view_(view) {}
  // Waits for a work still running, which has been told to cancel.
  ~PleaseWait();
  PleaseWait(const PleaseWait&) = delete;
  PleaseWait& operator=(const PleaseWait&) = delete;

  // On the window thread: starts work; done runs on the window thread after
  // the work ended and the box, if it came, closed. One work at a time: a
  // second Run while one runs is refused (false).
  bool Run(std::string text, uint32_t delayMs, bool cancellable, Work work,
           std::function<void()> done);
  bool IsCancelled() const { return cancel_.IsSet(); }
  // The box's Cancel: the work sees it through its signal; the box closes.
  void Cancel();

 private:
  void Finished(std::function<void()> done);

  IUiQueue& ui_;
  IPleaseWaitView& view_;
  Lifeline lifeline_;
  CancelSignal cancel_;
  std::thread worker_;
  uint64_t run_ = 0;  // which Run a delayed show belongs to
  bool running_ = false;
  bool shown_ = false;
};

}  // namespace tesmond::pages
