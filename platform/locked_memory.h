// Memory that neither side of a data hand-over should take page faults in: an
// aligned block, page-locked where the system allows it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class LockedMemory {
 public:
  LockedMemory() = default;
  ~LockedMemory() { Free(); }
  LockedMemory(const LockedMemory&) = delete;
  LockedMemory& operator=(const LockedMemory&) = delete;

  // Commits bytes of zeroed memory starting on a page boundary. False when the
  // system refuses; any block held before is freed first.
  bool Allocate(size_t bytes);
  void Free();

  // Best effort: 0, or the errno of the refusal (RLIMIT_MEMLOCK), in which
  // case the memory stays usable, only unlocked.
  int Lock();
  void Unlock();

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool locked() const { return locked_; }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t mapped_ = 0;
  bool locked_ = false;
};

}  // namespace platform
