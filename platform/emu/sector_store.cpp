#include "platform/emu/sector_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

// 0, or the error that stopped the write (ENOSPC for a write that took
// nothing).
int WriteAllAt(int fd, const uint8_t* p, size_t n, off_t at) {
  while (n > 0) {
    const ssize_t w = pwrite(fd, p, n, at);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return w < 0 ? errno : ENOSPC;
    p += w;
    n -= static_cast<size_t>(w);
    at += w;
  }
  return 0;
}

}  // namespace

SectorStore::~SectorStore() {
  if (fd_ >= 0) {
    Flush();
    close(fd_);
  }
}

bool SectorStore::Open(const std::string& binPath, uint64_t limitBytes) {
  if (fd_ >= 0) {
    Flush();
    close(fd_);
  }
  fd_ = open(binPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  memory_.clear();
  staged_.clear();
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

bool SectorStore::Lost(int32_t lba, int error) {
  firstLost_ = lba;
  error_ = "cannot write " + path_ + ": " + std::strerror(error);
  return false;
}

bool SectorStore::Write(int32_t lba, const uint8_t* block) {
  return WriteRun(lba, block, 1);
}

bool SectorStore::WriteRun(int32_t lba, const uint8_t* blocks, int32_t count) {
  if (lba < kStoreOrigin || count < 0)
    return Lost(lba, EINVAL);
  switch (kind_) {
    case Kind::Memory:
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* block = blocks + static_cast<size_t>(i) * kSectorBytes;
        memory_[lba + i].assign(block, block + kSectorBytes);
      }
      return true;
    case Kind::Broken:
      return Lost(lba, EBADF);
    case Kind::File:
      break;
  }
  const auto stagedBlocks = static_cast<int32_t>(staged_.size() / kSectorBytes);
  if (!staged_.empty() && lba != stagedLba_ + stagedBlocks && !Flush())
    return false;
  // The blocks that fit below the limit are kept; the first that does not
  // is lost, as on a disk that filled up.
  int32_t fitting = count;
  if (limit_) {
    const uint64_t start = static_cast<uint64_t>(OffsetOf(lba));
    const uint64_t room = limit_ > start ? (limit_ - start) / kSectorBytes : 0;
    fitting = static_cast<int32_t>(std::min<uint64_t>(room, static_cast<uint64_t>(count)));
  }
  if (staged_.empty())
    stagedLba_ = lba;
  staged_.insert(staged_.end(), blocks, blocks + static_cast<size_t>(fitting) * kSectorBytes);
  if (fitting < count)
    return Flush() && Lost(lba + fitting, ENOSPC);
  return staged_.size() < kStageBytes || Flush();
}

bool SectorStore::Flush() {
  if (staged_.empty() || fd_ < 0)
    return true;
  const int error = WriteAllAt(fd_, staged_.data(), staged_.size(), OffsetOf(stagedLba_));
  staged_.clear();
  return error == 0 || Lost(stagedLba_, error);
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
  switch (kind_) {
    case Kind::Memory:
      std::erase_if(memory_, [lba](const auto& entry) { return entry.first >= lba; });
      return true;
    case Kind::Broken:
      return false;
    case Kind::File:
      break;
  }
  const bool flushed = Flush();
  if (ftruncate(fd_, OffsetOf(lba)) != 0) {
    error_ = "cannot truncate " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return flushed;
}

}  // namespace emu
