// Reading a file past the system's cache: O_DIRECT where the file system
// allows it, plain buffered reads where it does not. Sizes and offsets are
// 64-bit throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// What unbuffered reads of a file need: buffer address, offset and length are
// multiples of this. 0 when the file cannot be read unbuffered at all; 512
// when the system does not say.
uint32_t DirectIoAlignment(const std::string& path);

class DirectFile {
 public:
  DirectFile() = default;
  ~DirectFile() { Close(); }
  DirectFile(const DirectFile&) = delete;
  DirectFile& operator=(const DirectFile&) = delete;

  // 0 or the errno of the failure; anything but a plain file is refused. With
  // direct set, a file system that refuses O_DIRECT gets the file opened
  // buffered instead; direct() tells which.
  int Open(const std::string& path, bool direct);
  void Close();
  bool is_open() const { return fd_ >= 0; }
  bool direct() const { return direct_; }

  int Size(uint64_t* size) const;  // 0 or errno

  // Reads until n bytes are in or the file ends; *got holds the bytes read
  // either way. 0 or errno. An unbuffered read that the file system refuses
  // for its alignment switches the file to buffered reads and is retried.
  int ReadAt(void* buf, size_t n, uint64_t offset, size_t* got);

 private:
  int fd_ = -1;
  bool direct_ = false;
};

}  // namespace platform
