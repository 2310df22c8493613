/*
 * Raises one thread's priority in the constructor and undoes it in the destructor. For kRealTime
 * the constructor tries SCHED_RR; when that fails, and for kHigh, RaiseNice lowers the nice value
 * instead. The old values are saved first, and policy_changed_ and nice_changed_ tell the
 * destructor what to put back.
 */
#include "platform/thread_priority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Roughly a high-priority process's highest thread on Windows.
constexpr int kHighNice = -10;

}  // namespace

ThreadPriorityBoost::ThreadPriorityBoost(Level level) : tid_(gettid()), thread_(pthread_self()) {
  // -1 is also a valid nice value, so only errno, cleared beforehand, tells a failure apart.
  errno = 0;
  old_nice_ = getpriority(PRIO_PROCESS, static_cast<id_t>(tid_));
  if (old_nice_ == -1 && errno != 0) {
    description_ = std::string("cannot read the thread's priority: ") + std::strerror(errno);
    return;
  }
  if (pthread_getschedparam(thread_, &old_policy_, &old_param_) != 0)
    old_policy_ = -1;
  // Without the old policy there would be nothing to restore, so real time is not tried.
  if (level == Level::kRealTime && old_policy_ != -1) {
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    const int result = pthread_setschedparam(thread_, SCHED_RR, &param);
    if (result == 0) {
      policy_changed_ = true;
      description_ = "thread runs SCHED_RR at priority " + std::to_string(param.sched_priority);
      return;
    }
    description_ = std::string("SCHED_RR refused (") + std::strerror(result) + "); ";
  }
  RaiseNice();
}

bool ThreadPriorityBoost::RaiseNice() {
  const id_t who = static_cast<id_t>(tid_);
  const std::string from = "thread priority nice " + std::to_string(old_nice_);
  if (old_nice_ <= kHighNice) {
    description_ += from + " is high already";
    return false;
  }
  int target = kHighNice;
  if (setpriority(PRIO_PROCESS, who, target) != 0) {
    const std::string refusal = std::strerror(errno);
    // Without privilege a thread may still go down to 20 - RLIMIT_NICE.
    rlimit limit{};
    target = old_nice_;
    // A limit of 25 allows nice 20 - 25 = -5. If that is not below the old value, the priority is
    // kept.
    if (getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur <= 40)
      target = 20 - static_cast<int>(limit.rlim_cur);
    if (target >= old_nice_ || setpriority(PRIO_PROCESS, who, target) != 0) {
      description_ += from + " kept: " + refusal;
      return false;
    }
  }
  nice_changed_ = true;
  description_ += from + " raised to nice " + std::to_string(target);
  return true;
}

ThreadPriorityBoost::~ThreadPriorityBoost() {
  // At most one of the two flags is set, since success with SCHED_RR returns before RaiseNice.
  if (policy_changed_)
    pthread_setschedparam(thread_, old_policy_, &old_param_);
  if (nice_changed_)
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid_), old_nice_);
}

}  // namespace platform
