#include "engine/streams/zero_fill_stream.h"

#include <cstring>

#include "engine/messages/report.h"
#include "engine/streams/bounded_stream.h"

namespace zelk {

namespace {

class ZeroFillStream final : public BoundedStream {
 public:
  ZeroFillStream(IMessageSource* source, uint64_t length) : BoundedStream(source, length) {}

 private:
  void Produce(uint8_t* out, uint64_t, uint32_t n) override { std::memset(out, 0, n); }
  void PastEnd() override { Report(source(), Operation::Stream, Phase::Failed, kMsgPastLength); }
};

}  // namespace

// The length is the full product: 150 blocks of a large block size, or a
// caller's length above 4 GiB, must not wrap to a short stream.
Ref<IDataStream> MakeZeroFillStream(IMessageSource* source, uint32_t count, uint32_t size) {
  return adopt<IDataStream>(new ZeroFillStream(source, uint64_t{count} * size));
}

}  // namespace zelk
