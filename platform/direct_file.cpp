#include "platform/direct_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

uint32_t DirectIoAlignment(const std::string& path) {
  struct statx st {};
  if (statx(AT_FDCWD, path.c_str(), 0, STATX_DIOALIGN, &st) != 0 || !(st.stx_mask & STATX_DIOALIGN))
    return 512;
  if (st.stx_dio_offset_align == 0 || st.stx_dio_mem_align == 0)
    return 0;
  return std::max(st.stx_dio_offset_align, st.stx_dio_mem_align);
}

// Opening never waits: a pipe or a device node named as a file would hold
// the caller until some other process acts. Only plain files are read.
int DirectFile::Open(const std::string& path, bool direct) {
  Close();
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  if (direct) {
    fd_ = open(path.c_str(), flags | O_DIRECT);
    direct_ = fd_ >= 0;
    if (fd_ < 0 && errno != EINVAL)
      return errno;
  }
  if (fd_ < 0)
    fd_ = open(path.c_str(), flags);
  if (fd_ < 0)
    return errno;
  struct stat st {};
  int err = fstat(fd_, &st) != 0 ? errno : 0;
  if (err == 0 && !S_ISREG(st.st_mode))
    err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (err != 0)
    Close();
  return err;
}

void DirectFile::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
  direct_ = false;
}

int DirectFile::Size(uint64_t* size) const {
  struct stat st {};
  if (fstat(fd_, &st) != 0)
    return errno;
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int DirectFile::ReadAt(void* buf, size_t n, uint64_t offset, size_t* got) {
  *got = 0;
  auto* p = static_cast<uint8_t*>(buf);
  while (*got < n) {
    const ssize_t r = pread(fd_, p + *got, n - *got, static_cast<off_t>(offset + *got));
    if (r > 0) {
      *got += static_cast<size_t>(r);
      continue;
    }
    if (r == 0)
      return 0;
    if (errno == EINTR)
      continue;
    // The file system took O_DIRECT at open but refuses this alignment; the
    // cache is slower but still delivers the bytes.
    if (errno == EINVAL && direct_ && fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_DIRECT) == 0) {
      direct_ = false;
      continue;
    }
    return errno;
  }
  return 0;
}

}  // namespace platform
