#include "engine/streams/memory_stream.h"

#include <cstring>

#include "engine/streams/bounded_stream.h"

namespace zelk {

namespace {

class MemoryStream final : public BoundedStream {
 public:
  MemoryStream(IMessageSource* source, const void* data, uint32_t length)
      : BoundedStream(source, length), data_(static_cast<const uint8_t*>(data)) {}

 private:
  void Produce(uint8_t* out, uint64_t at, uint32_t n) override { std::memcpy(out, data_ + at, n); }
  // The caller asked for more than it gave; nothing to tell anyone.
  void PastEnd() override {}

  const uint8_t* data_;
};

}  // namespace

Ref<IDataStream> MakeMemoryStream(IMessageSource* source, const void* data, uint32_t length) {
  if (!data && length > 0)
    return nullptr;
  return adopt<IDataStream>(new MemoryStream(source, data, length));
}

}  // namespace zelk
