// A flag one thread raises and another waits for with a time-out on the
// injectable clock. The wait sleeps in short slices and looks at the flag
// between them, so a raised flag ends any wait within one slice, also on a
// fake clock where a 2500 ms wait runs in microseconds.
#pragma once

#include <atomic>
#include <cstdint>

namespace tesmond::pages {

class CancelSignal {
 public:
  static constexpr uint32_t kSliceMs = 50;

  void Set() { set_.store(true); }
  void Reset() { set_.store(false); }
  bool IsSet() const { return set_.load(); }
  // True when the flag was or became set within ms.
  bool WaitFor(uint32_t ms) const;

 private:
  std::atomic<bool> set_{false};
};

}  // namespace tesmond::pages
