#include "platform/emu/sector_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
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

bool SectorStore::Open(const std::string& binPath, uint64_t limitBytes) {
  if (fd_ >= 0)
    close(fd_);
  fd_ = open(binPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  memory_.clear();
  path_ = binPath;
  limit_ = limitBytes;
  if (fd_ < 0) {
    kind_ = Kind::Broken;
    error_ = errno == ELOOP ? binPath + " is a link"
                            : "cannot open " + binPath + ": " + std::strerror(errno);
    return false;
  }
  kind_ = Kind::File;
  error_.clear();
  return true;
}

bool SectorStore::Write(int32_t lba, const uint8_t* block) {
  if (lba < kStoreOrigin)
    return false;
  switch (kind_) {
    case Kind::Memory:
      memory_[lba].assign(block, block + kSectorBytes);
      return true;
    case Kind::Broken:
      return false;
    case Kind::File:
      break;
  }
  const off_t offset = OffsetOf(lba);
  if (limit_ && static_cast<uint64_t>(offset) + kSectorBytes > limit_) {
    error_ = "cannot write " + path_ + ": " + std::strerror(ENOSPC);
    return false;
  }
  size_t done = 0;
  while (done < kSectorBytes) {
    const ssize_t n = pwrite(fd_, block + done, kSectorBytes - done, offset + off_t(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      error_ = "cannot write " + path_ + ": " + std::strerror(n < 0 ? errno : ENOSPC);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void SectorStore::Read(int32_t lba, uint8_t* out) const {
  std::memset(out, 0, kSectorBytes);
  if (lba < kStoreOrigin)
    return;
  if (kind_ == Kind::Memory) {
    const auto it = memory_.find(lba);
    if (it != memory_.end())
      std::memcpy(out, it->second.data(), kSectorBytes);
    return;
  }
  if (fd_ < 0)
    return;
  const ssize_t got = pread(fd_, out, kSectorBytes, OffsetOf(lba));
  if (got < 0)
    std::memset(out, 0, kSectorBytes);
}

bool SectorStore::Truncate(int32_t lba) {
  if (lba < kStoreOrigin)
    lba = kStoreOrigin;
  switch (kind_) {
    case Kind::Memory:
      std::erase_if(memory_, [lba](const auto& entry) { return entry.first >= lba; });
      return true;
    case Kind::Broken:
      return false;
    case Kind::File:
      break;
  }
  if (ftruncate(fd_, OffsetOf(lba)) == 0)
    return true;
  error_ = "cannot truncate " + path_ + ": " + std::strerror(errno);
  return false;
}

}  // namespace emu
