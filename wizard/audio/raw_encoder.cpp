/*
 * Presents an audio stream as blocks of one sample frame each and hands them to the engine for
 * reading ahead. CreateStream has to run Analyze first, because the block stream asks for the
 * source's length just once, in its constructor, and bounds its reads by that value. Skipping goes
 * through the same path as reading, so both advance one count of delivered bytes, which Reset sets
 * back to zero as it rewinds the source.
 */
#include "wizard/audio/raw_encoder.h"

#include <algorithm>
#include <vector>

#include "wizard/engine_manager.h"
#include "zelk/object_impl.h"

namespace tesmond {
namespace {

constexpr uint64_t kSkipStepBlocks = 10;
// One source read at most; a whole number of CD frames.
constexpr uint32_t kMaxReadBytes = 1u << 30;
// A source that keeps delivering nothing without ending is taken to have
// ended, so a broken decoder cannot hang the preparation.
constexpr int kMaxEmptyReads = 1024;

class CRawBlockStream final : public zelk::Object<zelk::IBlockStream, zelk::kIdBlockStream> {
 public:
  explicit CRawBlockStream(IAudioStream* source) : source_(zelk::share(source)) {
    AudioFormat format{};
    source_->GetFormat(&format);
    blockSize_ = format.channels * format.bytesPerSample;
    length_ = source_->GetLength();
    // Whole blocks only: 1002 bytes of 4-byte frames make 250 blocks, and the last 2 bytes are
    // left out. A format with no channels or no sample bytes gives 0 blocks instead of a division
    // by zero.
    blockCount_ = blockSize_ ? length_ / blockSize_ : 0;
  }

  void* QuerySource(int32_t) override { return nullptr; }
  uint32_t GetBlockSize() override { return blockSize_; }
  uint64_t GetBlockCount() override { return blockCount_; }
  uint64_t GetLength() override { return length_; }
  bool Reset() override {
    delivered_ = 0;
    const bool ok = source_->Reset();
    // A failed rewind marks the stream for good, since nothing sets error_ back to false.
    if (!ok)
      error_ = true;
    return ok;
  }
  uint64_t ReadBlocks(void* buffer, uint64_t count) override;
  bool SkipBlocks(uint64_t count) override;
  bool IsEOF() override { return source_->IsEOF() || delivered_ >= blockCount_ * blockSize_; }
  bool HasError() override { return error_ || source_->HasError(); }
  bool Test() override { return source_->IsOk(); }

 private:
  zelk::Ref<IAudioStream> source_;
  bool error_ = false;
  uint32_t blockSize_ = 0;
  uint64_t blockCount_ = 0;
  uint64_t length_ = 0;
  uint64_t delivered_ = 0;
};

// Takes a count of blocks but returns bytes. Fewer than asked for means that the source ended or
// the fixed length is used up; a failed read sets error_ and returns 0, even if earlier pieces of
// the same call arrived.
uint64_t CRawBlockStream::ReadBlocks(void* buffer, uint64_t count) {
  if (count == 0 || blockSize_ == 0)
    return 0;
  // Never past the analysed length, even when the source runs on longer.
  const uint64_t left = blockCount_ - std::min(blockCount_, delivered_ / blockSize_);
  // With 250 blocks of 4 bytes and 996 bytes delivered, one block is left, so a request for 10
  // blocks becomes 4 bytes.
  const uint64_t wanted = std::min(count, left) * blockSize_;
  auto* out = static_cast<uint8_t*>(buffer);
  uint64_t done = 0;
  int empty = 0;
  while (done < wanted) {
    const uint32_t step = static_cast<uint32_t>(std::min<uint64_t>(wanted - done, kMaxReadBytes));
    uint32_t got = 0;
    AudioFormat format{};
    if (!source_->Read(out + done, step, &got, &format)) {
      error_ = true;
      return 0;
    }
    // Clamped so that a source reporting more than it was asked for cannot push done, and with it
    // delivered_, past the request.
    done += std::min(got, step);
    // Only empty reads in a row count; any data starts the count again.
    empty = got == 0 ? empty + 1 : 0;
    if (done < wanted && (source_->IsEOF() || empty >= kMaxEmptyReads))
      break;
  }
  delivered_ += done;
  return done;
}

// Reads and discards at most 10 blocks at a time, so the buffer stays small whatever the count: 25
// blocks go as 10, 10 and 5. On false, the blocks read before the shortfall are already consumed.
bool CRawBlockStream::SkipBlocks(uint64_t count) {
  if (blockSize_ == 0)
    return count == 0;
  std::vector<uint8_t> work(kSkipStepBlocks * blockSize_);
  while (count > 0) {
    const uint64_t step = std::min(count, kSkipStepBlocks);
    if (ReadBlocks(work.data(), step) < step * blockSize_)
      return false;
    count -= step;
  }
  return true;
}

class CRawEncoderFactory final : public zelk::Object<IEncoderFactory, kIdEncoderFactory> {
 public:
  zelk::IDataStream* CreateStream(IAudioStream* source, void* context,
                                  ProgressCallback callback) override {
    if (!source || !source->Analyze(context, callback))
      return nullptr;
    zelk::Ref<zelk::IBlockStream> blocks = MakeRawBlockStream(source);
    zelk::Ref<zelk::IManager> manager = GetManager();
    if (!blocks || blocks->GetBlockSize() == 0 || !manager)
      return nullptr;
    return manager->CreateReadAheadStream(blocks.get());
  }
  const char* GetName() override { return "RAWENCODER"; }
  void* Reserved1(void*) override { return nullptr; }
  int32_t Reserved2() override { return 0; }
};

}  // namespace

zelk::Ref<IEncoderFactory> MakeRawEncoderFactory() {
  return zelk::adopt<IEncoderFactory>(new CRawEncoderFactory);
}

zelk::Ref<zelk::IBlockStream> MakeRawBlockStream(IAudioStream* source) {
  if (!source)
    return nullptr;
  return zelk::adopt<zelk::IBlockStream>(new CRawBlockStream(source));
}

}  // namespace tesmond
