// Win32-style events on std::condition_variable: an auto-reset event releases
// one waiter per Set and clears itself; a manual-reset event stays set until
// Reset and releases every waiter. WaitAny waits on several events at once,
// like WaitForMultipleObjects with bWaitAll false. Time-outs are real time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <span>
#include <vector>

namespace platform {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// WaitAny's result when no event was set within the time-out.
inline constexpr int kWaitTimeout = -1;

class Event {
 public:
  enum class Mode { kAutoReset, kManualReset };

  explicit Event(Mode mode = Mode::kAutoReset, bool initially_set = false)
      : manual_(mode == Mode::kManualReset), set_(initially_set) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();
  // True when the event was (or became) set within timeout_ms; an auto-reset
  // event is cleared by the waiter it releases.
  bool Wait(uint32_t timeout_ms = kInfinite);
  bool IsSet() const;

 private:
  friend int WaitAny(std::span<Event* const> events, uint32_t timeout_ms);
  struct Waiter;

  // Clears an auto-reset event; the caller holds mutex_.
  bool TakeLocked();

  const bool manual_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool set_;
  std::vector<Waiter*> waiters_;  // WaitAny calls registered on this event
};

// Index of the first set event in `events` (taking it, when auto-reset), or
// kWaitTimeout. Events earlier in the list win when several are set.
int WaitAny(std::span<Event* const> events, uint32_t timeout_ms = kInfinite);
inline int WaitAny(std::initializer_list<Event*> events, uint32_t timeout_ms = kInfinite) {
  return WaitAny(std::span<Event* const>(events.begin(), events.size()), timeout_ms);
}

}  // namespace platform
