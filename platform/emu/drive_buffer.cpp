/*
 * Keeps the fill level up to date lazily: fills and level queries first subtract what the elapsed
 * clock time has drained at the current rate.
 */
#include "platform/emu/drive_buffer.h"

#include <algorithm>

namespace emu {

void DriveBuffer::Drain() {
  const uint64_t now = clock().NowMs();
  const uint64_t drained = (now - std::min(now, since_)) * rate_ / 1000;
  level_ -= std::min(level_, drained);
  since_ = now;
}

bool DriveBuffer::Fill(uint64_t bytes) {
  Drain();
  const bool ranDry = streaming_ && level_ == 0;
  // A write larger than the whole buffer is taken once the level reaches zero, so the wait ends.
  while (level_ + bytes > capacity_ && level_ > 0) {
    const uint64_t excess = level_ + bytes - capacity_;
    clock().SleepMs(static_cast<uint32_t>(std::max<uint64_t>(1, excess * 1000 / rate_)));
    Drain();
  }
  level_ += bytes;
  streaming_ = true;
  return ranDry;
}

void DriveBuffer::EndStream() {
  Drain();
  streaming_ = false;
}

uint64_t DriveBuffer::DrainMs() {
  Drain();
  return (level_ * 1000 + rate_ - 1) / rate_;
}

uint64_t DriveBuffer::level() {
  Drain();
  return level_;
}

}  // namespace emu
