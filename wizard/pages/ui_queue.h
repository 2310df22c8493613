// The window thread as the page logic sees it: work posted to it runs there,
// in order, between the window system's own events (a queued call in the Qt
// windows). The page logic never blocks that thread: engine work runs on
// threads of its own, which hand results back only by posting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace tesmond::pages {

class IUiQueue {
 public:
  virtual ~IUiQueue() = default;
  // Runs task on the window thread, after what was posted before it.
  virtual void Post(std::function<void()> task) = 0;
  // Runs task on the window thread once ms milliseconds of the injectable
  // clock have passed.
  virtual void PostAfter(uint32_t ms, std::function<void()> task) = 0;
};

// Guards posted work against an owner that went away before it ran: the owner
// keeps the Lifeline, each posted task a Lifeline::Token, and a task whose
// owner is gone does nothing. Owner and tasks live on the window thread.
class Lifeline {
 public:
  using Token = std::weak_ptr<const bool>;
  Token token() const { return alive_; }
  static bool Alive(const Token& token) { return !token.expired(); }

 private:
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tesmond::pages
