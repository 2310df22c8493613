// Raises the calling thread's scheduling priority for the object's lifetime
// and restores it when the object ends, on every way out of the scope. Best
// effort: what the system refuses is left as it was, and description() says
// what happened, for a debug message.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <string>

namespace platform {

class ThreadPriorityBoost {
 public:
  enum class Level {
    kHigh,      // nice -10, or as far towards it as RLIMIT_NICE allows
    kRealTime,  // SCHED_RR at its lowest priority where allowed, else kHigh
  };

  explicit ThreadPriorityBoost(Level level = Level::kHigh);
  ~ThreadPriorityBoost();
  ThreadPriorityBoost(const ThreadPriorityBoost&) = delete;
  ThreadPriorityBoost& operator=(const ThreadPriorityBoost&) = delete;

  bool raised() const { return nice_changed_ || policy_changed_; }
  const std::string& description() const { return description_; }

 private:
  bool RaiseNice();

  pid_t tid_;
  pthread_t thread_;
  int old_nice_ = 0;
  int old_policy_ = 0;
  sched_param old_param_{};
  bool nice_changed_ = false;
  bool policy_changed_ = false;
  std::string description_;
};

}  // namespace platform
