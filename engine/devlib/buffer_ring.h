#pragma once

// A ring of fixed, page-locked buffers between reading a file and writing
// it to disc. One slot always stays empty so that "full" and "empty" differ
// without a separate count: a ring of N buffers holds at most N - 1.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/locked_memory.h"

namespace devlib {

class CwBufferRing {
 public:
  // When the buffers cannot be had, the ring is unusable: always full and
  // empty, with no slot to give (see Allocated).
  CwBufferRing(int count, std::size_t size);
  CwBufferRing(const CwBufferRing&) = delete;
  CwBufferRing& operator=(const CwBufferRing&) = delete;

  bool Allocated() const { return !buffers_.empty(); }

  bool IsEmpty() const;
  bool IsFull() const;
  // The buffer to fill next, or null when full.
  std::uint8_t* FreeSlot();
  // Hands the filled slot over with its byte count; false when full or when
  // the count does not fit a buffer.
  bool Put(std::size_t byteCount);
  // The oldest filled buffer and its byte count, or null and 0 when empty.
  std::uint8_t* Get(std::size_t& byteCount);
  // Gives the oldest filled buffer back; false when empty.
  bool Advance();

 private:
  int Next(int index) const { return index + 1 == Count() ? 0 : index + 1; }
  int Count() const { return static_cast<int>(buffers_.size()); }

  std::vector<std::unique_ptr<platform::LockedMemory>> buffers_;
  std::vector<std::size_t> byteCounts_;
  std::size_t size_;
  std::int16_t readIndex_ = 0;
  std::int16_t writeIndex_ = 0;
};

}  // namespace devlib
