// The speed model: the drive's buffer fills with each write and drains onto
// the disc at the chosen write speed, measured on the injected clock. A
// write that does not fit waits for room; a buffer that runs dry while the
// host is still writing is an underrun.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace emu {

class DriveBuffer {
 public:
  // A null clock means the process-wide current one.
  DriveBuffer(platform::Clock* clock, uint32_t capacityBytes)
      : clock_(clock), capacity_(capacityBytes) {}

  void SetSpeed(uint32_t bytesPerSecond) { rate_ = bytesPerSecond; }
  // Takes `bytes` from the host, first waiting (on the clock) for room. True
  // when the buffer had run dry since the previous write of the same stream.
  bool Fill(uint64_t bytes);
  // The stream is over: whatever is left drains without an underrun.
  void EndStream();
  // How long until the buffer is empty, in milliseconds.
  uint64_t DrainMs();
  uint64_t level();
  uint32_t capacity() const { return capacity_; }

 private:
  void Drain();
  platform::Clock& clock() { return clock_ ? *clock_ : platform::CurrentClock(); }

  platform::Clock* clock_;
  uint32_t capacity_;
  uint32_t rate_ = 176400;
  uint64_t level_ = 0;
  uint64_t since_ = 0;
  bool streaming_ = false;
};

}  // namespace emu
