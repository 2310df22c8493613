// Posting to the window thread the Qt way: a queued call on a context object,
// dropped when the object is gone before it runs.
#pragma once

#include <QObject>

#include "wizard/pages/ui_queue.h"
#include "wizard/ui_post.h"

namespace tesmond::qt {

UiPoster MakeUiPoster(QObject* context);

// The page logic's window thread: posted work and timers on the injectable
// clock's scale, both tied to `context`.
class QtUiQueue final : public pages::IUiQueue {
 public:
  explicit QtUiQueue(QObject* context) : context_(context) {}
  void Post(std::function<void()> task) override;
  void PostAfter(uint32_t ms, std::function<void()> task) override;

 private:
  QObject* context_;
};

}  // namespace tesmond::qt
