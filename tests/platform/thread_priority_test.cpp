/*
 * Checks that a priority boost lasts exactly as long as its object and affects its own thread. The
 * system may refuse to raise a priority, so the tests branch on raised() and hold in both cases.
 * Restoring is checked against values read before the boost.
 */
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace {

using platform::ThreadPriorityBoost;

// Linux accepts a thread id here and answers for that one thread. A lower nice value means a
// higher priority.
int NiceOf(pid_t tid) {
  return getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
}

// Each case runs on a thread of its own, so that the test program's main
// thread keeps its priority whatever happens.
template <typename Body>
void OnOwnThread(Body body) {
  std::thread thread(body);
  thread.join();
}

TEST(ThreadPriorityTest, RaisesOnlyTheCallingThreadAndRestoresIt) {
  OnOwnThread([] {
    const pid_t self = gettid();
    const int before = NiceOf(self);
    // The process id is also the thread id of the main thread.
    const int main_before = NiceOf(getpid());
    int inside = before;
    {
      ThreadPriorityBoost boost;
      EXPECT_FALSE(boost.description().empty());
      inside = NiceOf(self);
      if (boost.raised())
        EXPECT_LT(inside, before) << boost.description();
      else
        EXPECT_EQ(inside, before) << boost.description();
      EXPECT_EQ(NiceOf(getpid()), main_before);
    }
    EXPECT_EQ(NiceOf(self), before);
  });
}

TEST(ThreadPriorityTest, RestoredWhenTheScopeIsLeftByAnException) {
  OnOwnThread([] {
    const pid_t self = gettid();
    const int before = NiceOf(self);
    int policy_before = sched_getscheduler(0);
    try {
      ThreadPriorityBoost boost(ThreadPriorityBoost::Level::kRealTime);
      // A real-time request may end in something less, so the policy is checked when the
      // description names it.
      if (boost.raised() && boost.description().find("SCHED_RR") != std::string::npos) {
        EXPECT_EQ(sched_getscheduler(0), SCHED_RR);
      }
      throw std::runtime_error("leaving early");
    } catch (const std::runtime_error&) {
    }
    // Unwinding has destroyed the boost before the handler was entered, so the old values must be
    // back here.
    EXPECT_EQ(NiceOf(self), before);
    EXPECT_EQ(sched_getscheduler(0), policy_before);
  });
}

TEST(ThreadPriorityTest, NestedBoostsUnwindInOrder) {
  OnOwnThread([] {
    const pid_t self = gettid();
    const int before = NiceOf(self);
    {
      ThreadPriorityBoost outer;
      const int after_outer = NiceOf(self);
      {
        ThreadPriorityBoost inner;
        // Already high: the inner one leaves the priority alone.
        if (outer.raised()) {
          EXPECT_FALSE(inner.raised()) << inner.description();
        }
        // Destroying an inner boost that raised nothing must not undo the outer one, which is
        // checked again after its scope.
        EXPECT_EQ(NiceOf(self), after_outer);
      }
      EXPECT_EQ(NiceOf(self), after_outer);
    }
    EXPECT_EQ(NiceOf(self), before);
  });
}

}  // namespace
