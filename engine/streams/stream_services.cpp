#include "engine/streams/stream_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "engine/messages/report.h"
#include "engine/streams/file_stream.h"
#include "engine/streams/read_ahead_stream.h"

namespace zelk {

namespace {

constexpr uint32_t kFileWindowBytes = 65536;
constexpr uint32_t kMinFileWindowBlocks = 10;
constexpr uint32_t kBlockStreamWindow = 16;
constexpr uint32_t kCacheChunk = 0xFFFF;

void ReportFileError(IMessageSource* source, int err) {
  Report(source, Operation::Trace, Phase::Failed, kMsgFileIo, {{"LASTERROR", err}});
}

// The file is opened, never followed through a link, and created only when
// it is missing, exclusively and private: a name that was deleted can be
// taken by someone else, and must not lead the cache into their file. An
// existing name must be a plain file of this user; opening without blocking
// keeps a pipe planted there from holding the caller forever.
int OpenCacheFile(const char* name) {
  const int flags = O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  int fd = open(name, flags);
  if (fd < 0 && errno == ENOENT)
    fd = open(name, flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0)
    return fd;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
    return fd;
  close(fd);
  errno = EPERM;
  return -1;
}

// 0 or the errno of the failed write.
int WriteAll(CacheWriteFn write_fn, int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write_fn(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    if (w <= 0)
      return w < 0 ? errno : EIO;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() {
    if (fd_ >= 0)
      close(fd_);
  }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;
  // Closes now; 0 or errno, since a close can be the first to see a full disk.
  int Close() {
    const int r = close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace

Ref<IDataStream> OpenFileRange(IMessageSource* source, IString* path, uint64_t start,
                               uint64_t length) {
  Ref<IBlockStream> blocks = MakeFileStream(source, path);
  if (!blocks)
    return nullptr;
  const uint32_t window = std::max(kFileWindowBytes / blocks->GetBlockSize(), kMinFileWindowBlocks);
  return MakeReadAheadStream(source, blocks.get(), window, start, length);
}

Ref<IDataStream> OpenBlockStream(IMessageSource* source, IBlockStream* blocks) {
  return MakeReadAheadStream(source, blocks, kBlockStreamWindow, 0, 0);
}

bool DeleteTemporaryFile(IMessageSource* source, IString* name) {
  if (!name || !name->GetText())
    return false;
  if (unlink(name->GetText()) == 0)
    return true;
  ReportFileError(source, errno);
  return false;
}

Ref<IDataStream> CacheStreamInFile(IMessageSource* source, IString* name, IDataStream* stream,
                                   CacheWriteFn write_fn) {
  if (!name || !name->GetText() || !stream)
    return nullptr;
  if (!write_fn)
    write_fn = ::write;
  const int fd = OpenCacheFile(name->GetText());
  if (fd < 0) {
    ReportFileError(source, errno);
    return nullptr;
  }
  FileCloser file(fd);
  const off_t start = lseek(fd, 0, SEEK_END);
  if (start < 0) {
    ReportFileError(source, errno);
    return nullptr;
  }
  std::vector<uint8_t> buffer(kCacheChunk);
  if (!stream->Reset())
    return nullptr;
  const uint64_t length = stream->GetLength();
  if (source)
    source->ReportProgress(ProgressKind::Caching, 0);
  uint64_t written = 0;
  while (!stream->IsEOF() && !stream->HasError()) {
    // A stream that delivers nothing before its end has ended early.
    const uint32_t n = stream->ReadSome(buffer.data(), kCacheChunk);
    if (n == 0)
      break;
    if (const int err = WriteAll(write_fn, fd, buffer.data(), n); err != 0) {
      ReportFileError(source, err);
      return nullptr;
    }
    written += n;
    if (source) {
      const double done = length ? static_cast<double>(written) / length : 1.0;
      source->ReportProgress(ProgressKind::Caching,
                             static_cast<int32_t>(std::min(done, 1.0) * 100));
      if (source->QueryAbort(ProgressKind::Caching)) {
        Report(source, Operation::Write, Phase::Failed, kMsgUserAborted);
        return nullptr;
      }
    }
  }
  if (stream->HasError() || written != length) {
    Report(source, Operation::Trace, Phase::Failed, kMsgNotEnoughData);
    return nullptr;
  }
  // Where the file system defers allocation, a full disk shows only here.
  if (fdatasync(fd) != 0) {
    ReportFileError(source, errno);
    return nullptr;
  }
  if (const int err = file.Close(); err != 0) {
    ReportFileError(source, err);
    return nullptr;
  }
  return OpenFileRange(source, name, static_cast<uint64_t>(start), length);
}

}  // namespace zelk
