/*
 * Runs one work at a time on a thread and brings its end back to the window thread by posting
 * Finished, which joins the thread, closes the box and calls done.
 */
#include "wizard/pages/please_wait.h"

#include <utility>

#include "wizard/ui_text.h"

namespace tesmond::pages {

PleaseWait::~PleaseWait() {
  cancel_.Set();
  if (worker_.joinable())
    worker_.join();
}

bool PleaseWait::Run(std::string text, uint32_t delayMs, bool cancellable, Work work,
                     std::function<void()> done) {
  if (running_)
    return false;
  if (worker_.joinable())
    worker_.join();
  running_ = true;
  shown_ = false;
  cancel_.Reset();
  const uint64_t run = ++run_;
  const Lifeline::Token alive = lifeline_.token();
  ui_.PostAfter(delayMs, [this, alive, run, text = std::move(text), cancellable] {
    // The delayed task cannot be withdrawn, so it checks that its own run is still going;
    // otherwise a short run's timer could open the box over the next run.
    if (!Lifeline::Alive(alive) || run != run_ || !running_ || cancel_.IsSet())
      return;
    shown_ = true;
    view_.ShowPleaseWait(text, UiText("Global.CancelButton.", "&Cancel"), cancellable);
  });
  worker_ = std::thread([this, alive, work = std::move(work), done = std::move(done)]() mutable {
    work(cancel_);
    ui_.Post([this, alive, done = std::move(done)]() mutable {
      if (Lifeline::Alive(alive))
        Finished(std::move(done));
    });
  });
  return true;
}

void PleaseWait::Cancel() {
  if (!running_)
    return;
  // running_ stays true until Finished, so Run is refused while the cancelled work winds down.
  cancel_.Set();
  if (shown_) {
    shown_ = false;
    view_.ClosePleaseWait();
  }
}

void PleaseWait::Finished(std::function<void()> done) {
  if (worker_.joinable())
    worker_.join();
  running_ = false;
  if (shown_) {
    shown_ = false;
    view_.ClosePleaseWait();
  }
  // Called last, with running_ already false, so done may start another Run.
  if (done)
    done();
}

}  // namespace tesmond::pages
