#include "platform/clock.h"

#include <chrono>
#include <new>
#include <thread>
#include <utility>

namespace platform {

namespace {

RealClock& TheRealClock() {
  // Never destroyed, so that threads still running at exit can ask it; kept
  // in static storage rather than on the heap, so that a layer library that
  // carries its own copy of this file and is unloaded leaves nothing behind.
  alignas(RealClock) static unsigned char storage[sizeof(RealClock)];
  static RealClock* const clock = new (storage) RealClock;
  return *clock;
}

std::atomic<Clock*> g_current{nullptr};

}  // namespace

uint64_t RealClock::NowMs() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealClock::SleepMs(uint32_t ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

uint64_t FakeClock::NowMs() {
  const uint64_t step = auto_advance_ms_.load();
  if (step == 0)
    return now_ms_.load();
  return now_ms_.fetch_add(step) + step;
}

void FakeClock::MoveTo(uint64_t target_ms) {
  uint64_t seen = now_ms_.load();
  while (seen < target_ms && !now_ms_.compare_exchange_weak(seen, target_ms)) {
  }
}

void FakeClock::Advance(uint64_t ms) {
  now_ms_.fetch_add(ms);
}

void FakeClock::SleepMs(uint32_t ms) {
  MoveTo(now_ms_.load() + ms);
  sleep_count_.fetch_add(1);
  slept_ms_.fetch_add(ms);
  std::function<void(uint32_t)> hook;
  {
    std::lock_guard<std::mutex> lock(hook_mutex_);
    hook = hook_;
  }
  if (hook)
    hook(ms);
  // A thread that polls another through sleeps must not starve it.
  std::this_thread::yield();
}

void FakeClock::SetSleepHook(std::function<void(uint32_t)> hook) {
  std::lock_guard<std::mutex> lock(hook_mutex_);
  hook_ = std::move(hook);
}

Clock& CurrentClock() {
  Clock* clock = g_current.load(std::memory_order_acquire);
  return clock ? *clock : TheRealClock();
}

ScopedClock::ScopedClock(Clock& clock)
    : previous_(g_current.exchange(&clock, std::memory_order_acq_rel)) {}

ScopedClock::~ScopedClock() {
  g_current.store(previous_, std::memory_order_release);
}

}  // namespace platform
