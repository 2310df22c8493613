// The write buffer between the data streams of a track or session and the
// recorder: a ring that a fill thread of its own keeps filled while the
// writing thread takes whole blocks out of it.
#pragma once

#include <cstdint>

#include "zelk/istreams.h"

namespace zelk {

// Flag of AddStream: complete the stream's last partial block with zero bytes,
// so the next stream starts on a block boundary.
inline constexpr uint32_t kPadToBlock = 1;

class IBuffer : public IObject {
 public:
  virtual bool LockMemory() = 0;  // true; an unlockable ring is used unlocked
  virtual bool UnlockMemory() = 0;
  // Refused once the fill thread runs.
  virtual bool AddStream(IDataStream* stream, uint32_t flags) = 0;
  // Fills the ring from the queued streams on the calling thread. *more (may
  // be null) tells whether blocks are still to come.
  virtual bool Fill(bool* more) = 0;
  virtual bool AsyncFillBuffer() = 0;
  virtual bool IsFillFinished() = 0;  // false while no fill thread was started
  virtual int32_t GetFilledBlocks() = 0;
  virtual int32_t GetCapacityBlocks() = 0;
  // Hands out the whole blocks that wait, at most the buffer's read limit;
  // *blocks may be 0.
  virtual bool Read(void* dest, uint32_t* blocks) = 0;
  virtual bool IsEmpty() = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetTotalBlocks() = 0;
  // Ends the fill thread, drops every stream and empties the ring.
  virtual void Stop() = 0;
  // Waits until blocks wait or the fill thread has ended.
  virtual void WaitForData() = 0;
  // The same for at most timeout_ms; false when the time ran out first, so
  // the writer can ask its client about aborting between waits.
  virtual bool WaitForDataFor(uint32_t timeout_ms) = 0;

 protected:
  virtual ~IBuffer() = default;
};

}  // namespace zelk
