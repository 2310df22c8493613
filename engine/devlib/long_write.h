#pragma once

// A unit that answers a write with "long write in progress" (sense 2/04/08)
// is still writing its buffer and has not taken the blocks: the same run goes
// to it again. The recorder classes that resend a run themselves and the
// tolerant block writer of the drivers wait and give up alike.

#include <cstdint>

namespace devlib {

// How often, and after how long a pause, such a run goes to the unit again.
inline constexpr int kLongWriteResends = 300;
inline constexpr uint32_t kLongWritePauseMs = 100;

}  // namespace devlib
