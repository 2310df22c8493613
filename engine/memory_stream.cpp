/*
 * Serves a caller's block of memory as a byte stream. The bytes are neither copied nor freed, so
 * they must stay valid and unchanged in place for as long as the stream is read. All reading goes
 * through ReadSome, which copies from the current position and advances it; Read and Skip first
 * check that the whole request fits. The position is not locked, so one stream serves one thread
 * at a time.
 */
#include "engine/memory_stream.h"

#include <algorithm>
#include <cstring>

#include "zelk/object_impl.h"

namespace zelk {

namespace {

class MemoryStream final : public Object<IDataStream, kIdDataStream> {
 public:
  MemoryStream(IMessageSource* source, const void* data, uint32_t length)
      : source_(share(source)), data_(static_cast<const uint8_t*>(data)), length_(length) {}

  void* QuerySource(int32_t) override { return nullptr; }
  bool Read(void* buf, uint32_t n) override {
    // The sum is taken in 64 bits because it can pass the 32-bit range: position 4000000000 plus
    // 500000000 would wrap to 205032704 and seem to fit.
    if (uint64_t{position_} + n > length_)
      return false;
    ReadSome(buf, n);
    return true;
  }
  uint32_t ReadSome(void* buf, uint32_t n) override {
    // The position stays at or below the length, so this subtraction cannot wrap. With length 10
    // and position 8, a request for 5 yields 2 bytes, and the next one yields 0.
    const uint32_t c = std::min(n, length_ - position_);
    // An empty stream may have null data, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (c > 0)
      std::memcpy(buf, data_ + position_, c);
    position_ += c;
    return c;
  }
  bool Skip(uint32_t n) override {
    if (uint64_t{position_} + n > length_)
      return false;
    // Skipping exactly to the end is allowed and leaves the stream at EOF; a longer skip fails and
    // leaves the position where it was.
    position_ += n;
    return true;
  }
  uint32_t ReadAvailable(void* buf, uint32_t n) override { return ReadSome(buf, n); }
  bool IsEOF() override { return position_ == length_; }
  bool HasError() override { return false; }
  uint64_t GetLength() override { return length_; }
  uint64_t GetPosition() override { return position_; }
  bool Reset() override {
    position_ = 0;
    return true;
  }
  bool Test() override { return true; }

 private:
  // Keeps the source object alive as long as the stream exists.
  Ref<IMessageSource> source_;
  const uint8_t* data_;
  uint32_t position_ = 0;
  const uint32_t length_;
};

}  // namespace

Ref<IDataStream> MakeMemoryStream(IMessageSource* source, const void* data, uint32_t length) {
  // Null data is accepted with length 0, which gives a stream that is at EOF from the start.
  if (!data && length > 0)
    return nullptr;
  // A new object starts with a count of one, so that reference is adopted; sharing it would add a
  // second one that nobody releases.
  return adopt<IDataStream>(new MemoryStream(source, data, length));
}

}  // namespace zelk
