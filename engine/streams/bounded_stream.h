// What the memory and zero-fill streams share: a position inside a fixed
// length, with reads cut and skips refused at that length. Each kind says
// where its bytes come from and whether an over-long request is reported.
#pragma once

#include <algorithm>
#include <cstdint>

#include "zelk/ievents.h"
#include "zelk/istreams.h"
#include "zelk/object_impl.h"

namespace zelk {

class BoundedStream : public Object<IDataStream, kIdDataStream> {
 public:
  void* QuerySource(int32_t) override { return nullptr; }
  bool Read(void* buf, uint32_t n) override {
    if (n > length_ - position_) {
      PastEnd();
      return false;
    }
    ReadSome(buf, n);
    return true;
  }
  uint32_t ReadSome(void* buf, uint32_t n) override {
    const auto c = static_cast<uint32_t>(std::min<uint64_t>(n, length_ - position_));
    if (c > 0)
      Produce(static_cast<uint8_t*>(buf), position_, c);
    position_ += c;
    return c;
  }
  bool Skip(uint32_t n) override {
    if (n > length_ - position_) {
      PastEnd();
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

 protected:
  BoundedStream(IMessageSource* source, uint64_t length)
      : source_(share(source)), length_(length) {}
  IMessageSource* source() const { return source_.get(); }

 private:
  // Writes n bytes of the stream, from offset at on, to out.
  virtual void Produce(uint8_t* out, uint64_t at, uint32_t n) = 0;
  virtual void PastEnd() = 0;

  Ref<IMessageSource> source_;
  uint64_t position_ = 0;
  const uint64_t length_;
};

}  // namespace zelk
