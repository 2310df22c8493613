// Reads a CD-sized file through the engine's file stream and read-ahead
// window (unbuffered where the volume allows it) and compares the rate with a
// plain loop of 64 KiB read() calls over the same file. The file's cached
// pages are dropped before each pass, so both read from the device.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/string_object.h"
#include "engine/streams/stream_services.h"
#include "platform/temp_file.h"

namespace {

// Writes a patterned temporary file, then times two passes over it, the stream first and plain
// read() second, each ending with its source released. Both passes share one buffer and tally
// bytes and a sparse sum as they go. The file is removed before the figures are printed, and the
// exit code is 1 if either pass falls short of kBytes or the sums differ.
constexpr uint64_t kBytes = 700'000'000;
constexpr size_t kChunk = 65536;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Samples one byte in 512, which keeps the summing cheap beside the reading. The index restarts
// with each piece, so sums of differently cut passes are comparable only if pieces start at
// multiples of 512, as full 65536-byte ones do.
uint64_t Sum(const uint8_t* p, size_t n) {
  uint64_t s = 0;
  for (size_t i = 0; i < n; i += 512)
    s += p[i];
  return s;
}

void DropCachedPages(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  // POSIX_FADV_DONTNEED leaves dirty pages in place, so they are written out first; length 0 means
  // up to the end of the file.
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

bool WriteFile(int fd) {
  std::vector<uint8_t> chunk(1 << 20);
  for (uint64_t at = 0; at < kBytes; at += chunk.size()) {
    for (size_t i = 0; i < chunk.size(); ++i)
      chunk[i] = static_cast<uint8_t>((at + i) * 131);
    // 667 full chunks make 699,400,192 bytes, so the last write is cut to 599,808.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), kBytes - at));
    // A short write counts as failure, too.
    if (write(fd, chunk.data(), n) != static_cast<ssize_t>(n))
      return false;
  }
  return fsync(fd) == 0;
}

}  // namespace

int main() {
  std::optional<platform::TempFile> file = platform::CreateTempFile("zelk-bench-");
  if (!file) {
    std::perror("temporary file");
    return 1;
  }
  const bool written = WriteFile(file->fd);
  close(file->fd);
  if (!written) {
    std::perror("writing the test file");
    unlink(file->path.c_str());
    return 1;
  }

  DropCachedPages(file->path);
  auto t0 = std::chrono::steady_clock::now();
  std::vector<uint8_t> buf(kChunk);
  uint64_t stream_bytes = 0;
  uint64_t stream_sum = 0;
  {
    // A null stream skips the loop and leaves stream_bytes at 0, which the final check reports.
    // The scope releases the stream before the clock is read.
    auto stream = zelk::OpenFileRange(nullptr, zelk::MakeString(file->path).get(), 0, 0);
    while (stream && !stream->IsEOF()) {
      const uint32_t n = stream->ReadSome(buf.data(), kChunk);
      if (n == 0)
        break;
      stream_bytes += n;
      stream_sum += Sum(buf.data(), n);
    }
  }
  const double stream_s = Seconds(t0);

  DropCachedPages(file->path);
  t0 = std::chrono::steady_clock::now();
  uint64_t plain_bytes = 0;
  uint64_t plain_sum = 0;
  const int fd = open(file->path.c_str(), O_RDONLY | O_CLOEXEC);
  // End of file (0) and a read error (-1) both end the loop; the byte count tells them apart
  // later.
  for (ssize_t n; fd >= 0 && (n = read(fd, buf.data(), kChunk)) > 0;) {
    plain_bytes += static_cast<uint64_t>(n);
    plain_sum += Sum(buf.data(), static_cast<size_t>(n));
  }
  if (fd >= 0)
    close(fd);
  const double plain_s = Seconds(t0);
  unlink(file->path.c_str());

  const double mb = kBytes / 1e6;
  std::printf("file stream + read-ahead: %.0f MB in %.3f s = %.0f MB/s\n", mb, stream_s,
              mb / stream_s);
  std::printf("plain 64 KiB read loop  : %.0f MB in %.3f s = %.0f MB/s\n", mb, plain_s,
              mb / plain_s);
  // The two ratios are reciprocal: 2 s for the stream and 3 s for the plain loop print 1.50 here
  // and 0.67 below.
  std::printf("speed of the stream / speed of the plain read: %.2f\n", plain_s / stream_s);
  std::printf("= file_read | file stream / plain read, time | %.2f |\n", stream_s / plain_s);
  if (stream_bytes != kBytes || plain_bytes != kBytes || stream_sum != plain_sum) {
    std::fprintf(stderr, "data mismatch: stream %llu, plain %llu of %llu bytes\n",
                 static_cast<unsigned long long>(stream_bytes),
                 static_cast<unsigned long long>(plain_bytes),
                 static_cast<unsigned long long>(kBytes));
    return 1;
  }
  return 0;
}
