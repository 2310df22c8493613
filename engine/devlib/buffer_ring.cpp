/*
 * Passes data between a filling and an emptying side without copying it. The filler writes into
 * the buffer from FreeSlot and publishes it with Put; the reader looks at it with Get and releases
 * it with Advance.
 */
#include "engine/devlib/buffer_ring.h"

#include <limits>

namespace devlib {

CwBufferRing::CwBufferRing(int count, std::size_t size) : size_(size) {
  // The upper limit keeps slot numbers within the 16-bit indices. A refused count or size leaves
  // no buffers.
  if (count < 1 || count > std::numeric_limits<std::int16_t>::max() || size == 0) {
    return;
  }
  for (int i = 0; i < count; ++i) {
    auto memory = std::make_unique<platform::LockedMemory>();
    if (!memory->Allocate(size)) {
      buffers_.clear();
      return;
    }
    // Locking is best effort: an unlocked buffer only costs page faults.
    memory->Lock();
    buffers_.push_back(std::move(memory));
  }
  byteCounts_.assign(buffers_.size(), 0);
}

bool CwBufferRing::IsEmpty() const {
  return readIndex_ == writeIndex_;
}

bool CwBufferRing::IsFull() const {
  return !Allocated() || Next(writeIndex_) == readIndex_;
}

std::uint8_t* CwBufferRing::FreeSlot() {
  return IsFull() ? nullptr : buffers_[static_cast<std::size_t>(writeIndex_)]->data();
}

bool CwBufferRing::Put(std::size_t byteCount) {
  if (IsFull() || byteCount > size_) {
    return false;
  }
  byteCounts_[static_cast<std::size_t>(writeIndex_)] = byteCount;
  // With three buffers the write index runs 0, 1, 2, 0; reaching the read index means full.
  writeIndex_ = static_cast<std::int16_t>(Next(writeIndex_));
  return true;
}

// Leaves the read index alone, so repeated calls return the same buffer until Advance.
std::uint8_t* CwBufferRing::Get(std::size_t& byteCount) {
  if (IsEmpty()) {
    byteCount = 0;
    return nullptr;
  }
  byteCount = byteCounts_[static_cast<std::size_t>(readIndex_)];
  return buffers_[static_cast<std::size_t>(readIndex_)]->data();
}

bool CwBufferRing::Advance() {
  if (IsEmpty()) {
    return false;
  }
  readIndex_ = static_cast<std::int16_t>(Next(readIndex_));
  return true;
}

}  // namespace devlib
