#include "platform/emu/sector_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace emu {

namespace {

// A gathered run goes into the file once it holds this much: large writes
// cost the file system a fraction of what one write per command does.
constexpr size_t kStageBytes = size_t{2} << 20;

off_t OffsetOf(int32_t lba) {
  return static_cast<off_t>(lba - kStoreOrigin) * kSectorBytes;
}

bool WriteAllAt(int fd, const uint8_t* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return false;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return true;
}

}  // namespace

SectorStore::~SectorStore() {
  if (fd_ >= 0) {
    Flush();
    close(fd_);
  }
}

bool SectorStore::Open(const std::string& binPath) {
  const int fd = open(binPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return false;
  if (fd_ >= 0) {
    Flush();
    close(fd_);
  }
  fd_ = fd;
  memory_.clear();
  return true;
}

bool SectorStore::Write(int32_t lba, const uint8_t* block) {
  return WriteRun(lba, block, 1);
}

bool SectorStore::WriteRun(int32_t lba, const uint8_t* blocks, int32_t count) {
  if (lba < kStoreOrigin || count < 0)
    return false;
  if (fd_ < 0) {
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* block = blocks + static_cast<size_t>(i) * kSectorBytes;
      memory_[lba + i].assign(block, block + kSectorBytes);
    }
    return true;
  }
  const auto stagedBlocks = static_cast<int32_t>(staged_.size() / kSectorBytes);
  if (!staged_.empty() && lba != stagedLba_ + stagedBlocks && !Flush())
    return false;
  if (staged_.empty())
    stagedLba_ = lba;
  staged_.insert(staged_.end(), blocks, blocks + static_cast<size_t>(count) * kSectorBytes);
  return staged_.size() < kStageBytes || Flush();
}

bool SectorStore::Flush() {
  if (staged_.empty() || fd_ < 0)
    return true;
  const bool ok = WriteAllAt(fd_, staged_.data(), staged_.size(), OffsetOf(stagedLba_));
  staged_.clear();
  return ok;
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
  const auto stagedBlocks = static_cast<int32_t>(staged_.size() / kSectorBytes);
  if (lba >= stagedLba_ && lba < stagedLba_ + stagedBlocks) {
    std::memcpy(out, staged_.data() + static_cast<size_t>(lba - stagedLba_) * kSectorBytes,
                kSectorBytes);
    return;
  }
  const ssize_t got = pread(fd_, out, kSectorBytes, OffsetOf(lba));
  if (got < 0)
    std::memset(out, 0, kSectorBytes);
}

bool SectorStore::Truncate(int32_t lba) {
  if (lba < kStoreOrigin)
    lba = kStoreOrigin;
  if (fd_ >= 0) {
    const bool flushed = Flush();
    return ftruncate(fd_, OffsetOf(lba)) == 0 && flushed;
  }
  std::erase_if(memory_, [lba](const auto& entry) { return entry.first >= lba; });
  return true;
}

}  // namespace emu
