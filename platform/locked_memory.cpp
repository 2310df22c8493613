/*
 * Maps whole anonymous pages for one block and pins them in RAM on request; Allocate must come
 * before Lock, and Free undoes both.
 */
#include "platform/locked_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

size_t PageSize() {
  const long page = sysconf(_SC_PAGESIZE);
  return page > 0 ? static_cast<size_t>(page) : 4096;
}

}  // namespace

bool LockedMemory::Allocate(size_t bytes) {
  Free();
  if (bytes == 0)
    return false;
  const size_t page = PageSize();
  if (bytes > SIZE_MAX - page)
    return false;
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give 9095 / 4096 = 2 pages, so
  // 8192. The check above keeps the sum from wrapping.
  const size_t mapped = (bytes + page - 1) / page * page;
  void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED)
    return false;
  data_ = static_cast<uint8_t*>(p);
  size_ = bytes;
  mapped_ = mapped;
  return true;
}

void LockedMemory::Free() {
  if (!data_)
    return;
  // Also clears locked_, so a later block starts out unlocked.
  Unlock();
  munmap(data_, mapped_);
  data_ = nullptr;
  size_ = mapped_ = 0;
}

int LockedMemory::Lock() {
  if (!data_)
    return EINVAL;
  if (!locked_) {
    if (mlock(data_, mapped_) != 0)
      return errno;
    locked_ = true;
  }
  return 0;
}

void LockedMemory::Unlock() {
  if (locked_)
    munlock(data_, mapped_);
  locked_ = false;
}

}  // namespace platform
