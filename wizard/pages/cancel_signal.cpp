/*
 * Waits for the flag against a deadline fixed at entry; the flag is tested before the clock, so
 * WaitFor(0) still reports one already set.
 */
#include "wizard/pages/cancel_signal.h"

#include <algorithm>

#include "platform/clock.h"

namespace tesmond::pages {

bool CancelSignal::WaitFor(uint32_t ms) const {
  const uint64_t deadline = platform::NowMs() + ms;
  while (!IsSet()) {
    const uint64_t now = platform::NowMs();
    if (now >= deadline)
      return false;
    platform::SleepMs(static_cast<uint32_t>(std::min<uint64_t>(deadline - now, kSliceMs)));
  }
  return true;
}

}  // namespace tesmond::pages
