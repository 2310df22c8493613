// One injectable clock and sleeper for everything that waits or measures time.
// Production code asks the process-wide current clock; a test installs a
// FakeClock with a ScopedClock, so that a two-minute fixation wait or a
// 2500 ms insert-disc poll runs in microseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary fixed start; never goes backwards.
  virtual uint64_t NowMs() = 0;
  // Blocks the calling thread for at least ms milliseconds (0 yields).
  virtual void SleepMs(uint32_t ms) = 0;
  // The low 32 bits of NowMs, wrapping after 49.7 days like GetTickCount.
  uint32_t TickCount() { return static_cast<uint32_t>(NowMs()); }
};

// The steady system clock and a real sleep.
class RealClock final : public Clock {
 public:
  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;
};

// Time that moves only when a test advances it or someone sleeps. A sleep
// returns at once after moving the time to at least (time at the call + ms);
// threads that sleep side by side therefore share the elapsed time instead of
// adding it up, and the time never goes backwards.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(uint64_t start_ms = 0) : now_ms_(start_ms) {}

  uint64_t NowMs() override;
  void SleepMs(uint32_t ms) override;

  void Advance(uint64_t ms);
  // Every NowMs call after this moves the time on by step_ms first, so that a
  // loop polling the timer without sleeping still ends.
  void SetAutoAdvance(uint64_t step_ms) { auto_advance_ms_.store(step_ms); }
  // Called after each sleep with its length, on the sleeping thread and with
  // no lock held; lets a test make something happen "meanwhile".
  void SetSleepHook(std::function<void(uint32_t ms)> hook);

  uint64_t sleep_count() const { return sleep_count_.load(); }
  uint64_t slept_ms() const { return slept_ms_.load(); }

 private:
  void MoveTo(uint64_t target_ms);

  std::atomic<uint64_t> now_ms_;
  std::atomic<uint64_t> auto_advance_ms_{0};
  std::atomic<uint64_t> sleep_count_{0};
  std::atomic<uint64_t> slept_ms_{0};
  std::mutex hook_mutex_;
  std::function<void(uint32_t)> hook_;
};

// The process-wide current clock: a RealClock unless a ScopedClock is active.
Clock& CurrentClock();
inline uint64_t NowMs() {
  return CurrentClock().NowMs();
}
inline uint32_t TickCount() {
  return CurrentClock().TickCount();
}
inline void SleepMs(uint32_t ms) {
  CurrentClock().SleepMs(ms);
}

// Makes `clock` the current clock for its lifetime and restores the previous
// one afterwards. Install it before starting the threads that use it and end
// it after joining them.
class ScopedClock {
 public:
  explicit ScopedClock(Clock& clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  Clock* previous_;
};

}  // namespace platform
