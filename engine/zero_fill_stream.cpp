/*
 * Serves a set number of zero bytes as a data stream without storing them: reading clears the
 * caller's buffer and moves a position, the one piece of state that changes. Read and Skip take a
 * whole request or refuse it with a report, while ReadSome and ReadAvailable shorten it to what is
 * left.
 */
#include "engine/zero_fill_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/report.h"
#include "engine/stream_messages.h"
#include "zelk/object_impl.h"

namespace zelk {

namespace {

class ZeroFillStream final : public Object<IDataStream, kIdDataStream> {
 public:
  ZeroFillStream(IMessageSource* source, uint64_t length)
      : source_(share(source)), length_(length) {}

  void* QuerySource(int32_t) override { return nullptr; }
  bool Read(void* buf, uint32_t n) override {
    // The position never passes the length, so this subtraction cannot wrap. A refused read leaves
    // buffer and position as they were.
    if (n > length_ - position_) {
      Report(source_.get(), Operation::Stream, Phase::Failed, kMsgPastLength);
      return false;
    }
    ReadSome(buf, n);
    return true;
  }
  uint32_t ReadSome(void* buf, uint32_t n) override {
    // With length 10 and position 8, a request for 5 yields 2; at the end it yields 0 and buf is
    // not touched.
    const auto c = static_cast<uint32_t>(std::min<uint64_t>(n, length_ - position_));
    if (c > 0)
      std::memset(buf, 0, c);
    position_ += c;
    return c;
  }
  bool Skip(uint32_t n) override {
    if (n > length_ - position_) {
      Report(source_.get(), Operation::Stream, Phase::Failed, kMsgPastLength);
      return false;
    }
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
  Ref<IMessageSource> source_;
  uint64_t position_ = 0;
  const uint64_t length_;
};

}  // namespace

// The length is the full product: 150 blocks of a large block size, or a
// caller's length above 4 GiB, must not wrap to a short stream.
Ref<IDataStream> MakeZeroFillStream(IMessageSource* source, uint32_t count, uint32_t size) {
  return adopt<IDataStream>(new ZeroFillStream(source, uint64_t{count} * size));
}

}  // namespace zelk
