#include "platform/emu/sector_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace emu {

namespace {

off_t OffsetOf(int32_t lba) {
  return static_cast<off_t>(lba - kStoreOrigin) * kSectorBytes;
}

}  // namespace

SectorStore::~SectorStore() {
  if (fd_ >= 0)
    close(fd_);
}

bool SectorStore::Open(const std::string& binPath) {
  const int fd = open(binPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return false;
  if (fd_ >= 0)
    close(fd_);
  fd_ = fd;
  memory_.clear();
  return true;
}

bool SectorStore::Write(int32_t lba, const uint8_t* block) {
  if (lba < kStoreOrigin)
    return false;
  if (fd_ < 0) {
    memory_[lba].assign(block, block + kSectorBytes);
    return true;
  }
  return pwrite(fd_, block, kSectorBytes, OffsetOf(lba)) == static_cast<ssize_t>(kSectorBytes);
}

void SectorStore::Read(int32_t lba, uint8_t* out) const {
  std::memset(out, 0, kSectorBytes);
  if (lba < kStoreOrigin)
    return;
  if (fd_ < 0) {
    const auto it = memory_.find(lba);
    if (it != memory_.end())
      std::memcpy(out, it->second.data(), kSectorBytes);
    return;
  }
  const ssize_t got = pread(fd_, out, kSectorBytes, OffsetOf(lba));
  if (got < 0)
    std::memset(out, 0, kSectorBytes);
}

bool SectorStore::Truncate(int32_t lba) {
  if (lba < kStoreOrigin)
    lba = kStoreOrigin;
  if (fd_ >= 0)
    return ftruncate(fd_, OffsetOf(lba)) == 0;
  std::erase_if(memory_, [lba](const auto& entry) { return entry.first >= lba; });
  return true;
}

}  // namespace emu
