/*
 * Lets threads sleep until events are set, either on one event or on several at once. Wait sleeps
 * on the event's own condition variable, while WaitAny puts a Waiter on its stack, registers it
 * with each event and sleeps on the Waiter's. Set serves both kinds of sleeper, and whoever wakes
 * claims the flag through TakeLocked. Locks are taken in one order, event mutex before waiter
 * mutex, never the reverse.
 */
#include "platform/event.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace platform {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

std::optional<SteadyTime> DeadlineAfter(uint32_t timeout_ms) {
  if (timeout_ms == kInfinite)
    return std::nullopt;
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
}

}  // namespace

// One WaitAny call: every event it waits on pokes it when set. The poke is
// remembered, so a Set that lands between checking the events and going to
// sleep is not lost.
struct Event::Waiter {
  std::mutex mutex;
  std::condition_variable poked_cv;
  bool poked = false;

  void Poke() {
    std::lock_guard<std::mutex> lock(mutex);
    poked = true;
    poked_cv.notify_one();
  }
};

void Event::Set() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (set_)
    return;
  set_ = true;
  if (manual_)
    changed_.notify_all();
  else
    changed_.notify_one();
  // Poking under mutex_ keeps each Waiter alive here, since WaitAny must take the same mutex to
  // unregister before its stack frame goes.
  for (Waiter* waiter : waiters_)
    waiter->Poke();
}

void Event::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool Event::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool Event::TakeLocked() {
  if (!set_)
    return false;
  if (!manual_)
    set_ = false;
  return true;
}

bool Event::Wait(uint32_t timeout_ms) {
  const auto deadline = DeadlineAfter(timeout_ms);
  std::unique_lock<std::mutex> lock(mutex_);
  if (deadline) {
    if (!changed_.wait_until(lock, *deadline, [this] { return set_; }))
      return false;
  } else {
    changed_.wait(lock, [this] { return set_; });
  }
  return TakeLocked();
}

int WaitAny(std::span<Event* const> events, uint32_t timeout_ms) {
  // Fixed once, so repeated wake-ups that find nothing to take do not stretch the time-out.
  const auto deadline = DeadlineAfter(timeout_ms);
  Event::Waiter waiter;
  for (Event* event : events) {
    std::lock_guard<std::mutex> lock(event->mutex_);
    event->waiters_.push_back(&waiter);
  }
  int result = kWaitTimeout;
  for (;;) {
    {
      // Cleared before the scan: a Set during or after it raises poked again and the sleep below
      // ends at once, whereas clearing afterwards would drop that poke.
      std::lock_guard<std::mutex> lock(waiter.mutex);
      waiter.poked = false;
    }
    for (size_t i = 0; i < events.size() && result == kWaitTimeout; ++i) {
      std::lock_guard<std::mutex> lock(events[i]->mutex_);
      if (events[i]->TakeLocked())
        result = static_cast<int>(i);
    }
    if (result != kWaitTimeout)
      break;
    std::unique_lock<std::mutex> lock(waiter.mutex);
    if (deadline) {
      if (!waiter.poked_cv.wait_until(lock, *deadline, [&] { return waiter.poked; }))
        break;
    } else {
      waiter.poked_cv.wait(lock, [&] { return waiter.poked; });
    }
  }
  for (Event* event : events) {
    std::lock_guard<std::mutex> lock(event->mutex_);
    auto& list = event->waiters_;
    list.erase(std::find(list.begin(), list.end(), &waiter));
  }
  return result;
}

}  // namespace platform
