#include "platform/emu/sector_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace emu {

namespace {

// A gathered run goes into the file once it holds this much: large writes
// cost the file system a fraction of what one write per command does.
constexpr size_t kStageBytes = size_t{2} << 20;
// A command's run this large goes into the file as it comes, behind what is
// gathered, instead of being copied once more into the gathering.
constexpr size_t kDirectBytes = size_t{32} << 10;
// What goes into the file ends on a boundary of this size, and the rest of
// the run waits for the next one: the file's cache takes writes of whole,
// aligned stretches in large pieces, at about two thirds of what it costs to
// take writes that start and end anywhere, and 2352-byte blocks meet such a
// boundary only every 256 blocks.
constexpr off_t kFileStretch = off_t{128} << 10;

off_t OffsetOf(int32_t lba) {
  return static_cast<off_t>(lba - kStoreOrigin) * kSectorBytes;
}

// The block that holds the byte at `offset`.
int32_t LbaAt(off_t offset) {
  return static_cast<int32_t>(offset / kSectorBytes) + kStoreOrigin;
}

// 0, or the error that stopped the write (ENOSPC for a write that took
// nothing).
int WriteAllAt(int fd, iovec* parts, int count, off_t at) {
  for (;;) {
    while (count > 0 && parts->iov_len == 0) {
      ++parts;
      --count;
    }
    if (count == 0)
      return 0;
    const ssize_t w = pwritev(fd, parts, count, at);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return w < 0 ? errno : ENOSPC;
    at += w;
    auto left = static_cast<size_t>(w);
    for (; count > 0 && left >= parts->iov_len; ++parts, --count)
      left -= parts->iov_len;
    if (count > 0) {
      parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + left;
      parts->iov_len -= left;
    }
  }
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
  if (!staged_.empty() && OffsetOf(lba) != StagedEnd() && !Flush())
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
    stagedAt_ = OffsetOf(lba);
  const size_t bytes = static_cast<size_t>(fitting) * kSectorBytes;
  bool kept = true;
  if (bytes >= kDirectBytes) {
    kept = WriteOut(blocks, bytes);
  } else {
    staged_.insert(staged_.end(), blocks, blocks + bytes);
    if (staged_.size() >= kStageBytes)
      kept = WriteOut(nullptr, 0);
  }
  if (!kept)
    return false;
  if (fitting < count)
    return Flush() && Lost(lba + fitting, ENOSPC);
  return true;
}

bool SectorStore::WriteOut(const uint8_t* run, size_t bytes) {
  const off_t end = StagedEnd() + static_cast<off_t>(bytes);
  const off_t cut = end / kFileStretch * kFileStretch;
  if (cut <= stagedAt_) {
    staged_.insert(staged_.end(), run, run + bytes);
    return true;
  }
  // The part of the gathered bytes and of the run before the cut.
  const size_t fromStaged = std::min(staged_.size(), static_cast<size_t>(cut - stagedAt_));
  const size_t fromRun = static_cast<size_t>(cut - stagedAt_) - fromStaged;
  iovec parts[] = {{staged_.data(), fromStaged}, {const_cast<uint8_t*>(run), fromRun}};
  const int error = WriteAllAt(fd_, parts, 2, stagedAt_);
  const off_t first = stagedAt_;
  staged_.erase(staged_.begin(), staged_.begin() + static_cast<ptrdiff_t>(fromStaged));
  staged_.insert(staged_.end(), run + fromRun, run + bytes);
  stagedAt_ = cut;
  return error == 0 || Lost(LbaAt(first), error);
}

bool SectorStore::Flush() {
  if (staged_.empty() || fd_ < 0)
    return true;
  iovec all = {staged_.data(), staged_.size()};
  const int error = WriteAllAt(fd_, &all, 1, stagedAt_);
  staged_.clear();
  return error == 0 || Lost(LbaAt(stagedAt_), error);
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
  // The block may lie partly in the file and partly among the gathered
  // bytes, which are the newer.
  const off_t at = OffsetOf(lba);
  const off_t end = at + static_cast<off_t>(kSectorBytes);
  const off_t from = std::max(at, stagedAt_);
  const off_t to = std::min(end, StagedEnd());
  if (from > at || to < end) {
    if (pread(fd_, out, kSectorBytes, at) < 0)
      std::memset(out, 0, kSectorBytes);
  }
  if (from < to)
    std::memcpy(out + (from - at), staged_.data() + (from - stagedAt_),
                static_cast<size_t>(to - from));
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

bool SectorStore::Extend(int32_t end) {
  if (kind_ == Kind::Memory)
    return true;
  if (kind_ == Kind::Broken)
    return Lost(end, EBADF);
  if (!Flush())
    return false;
  struct stat st {};
  if (fstat(fd_, &st) != 0)
    return Lost(LbaAt(0), errno);
  if (st.st_size >= OffsetOf(end))
    return true;
  if (limit_ && static_cast<uint64_t>(OffsetOf(end)) > limit_)
    return Lost(LbaAt(static_cast<off_t>(limit_)), ENOSPC);
  if (ftruncate(fd_, OffsetOf(end)) != 0)
    return Lost(LbaAt(st.st_size), errno);
  return true;
}

}  // namespace emu
