#include "engine/streams/read_ahead_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/messages/report.h"
#include "platform/locked_memory.h"
#include "zelk/object_impl.h"

namespace zelk {

namespace {

// Window indices are 32-bit signed in the reader's arithmetic; a window stays
// well below that.
constexpr uint64_t kMaxWindowBytes = uint64_t{1} << 30;

class ReadAheadStream final : public Object<IDataStream, kIdDataStream> {
 public:
  ReadAheadStream(IMessageSource* source, IBlockStream* blocks, uint32_t window_blocks,
                  uint64_t start, uint64_t length)
      : source_(share(source)),
        blocks_(share(blocks)),
        start_(start),
        block_size_(blocks->GetBlockSize()),
        start_offset_(static_cast<uint32_t>(start % block_size_)),
        length_(length),
        window_blocks_(window_blocks),
        offset_(start_offset_) {}

  ~ReadAheadStream() override { Close(); }

  void* QuerySource(int32_t) override { return nullptr; }

  bool Read(void* buf, uint32_t n) override {
    if (error_ || Remaining() < n)
      return false;
    return ReadSome(buf, n) == n;
  }

  uint32_t ReadSome(void* buf, uint32_t n) override {
    uint32_t total = 0;
    while (total < n && !IsEOF()) {
      const uint32_t c = ReadChunk(static_cast<uint8_t*>(buf) + total, n - total);
      if (error_)
        break;
      total += c;
    }
    return total;
  }

  uint32_t ReadAvailable(void* buf, uint32_t n) override { return ReadChunk(buf, n); }

  bool Skip(uint32_t n) override {
    if (short_read_)
      FailShort();
    if (error_)
      return false;
    if (Remaining() < n) {
      Report(source_.get(), Operation::Stream, Phase::Failed, kMsgPastLength);
      return false;
    }
    if (n == 0)
      return true;
    EnsureStarted();
    if (error_)
      return false;
    const uint32_t avail = Available();
    if (avail >= n) {
      read_index_ += n;
      if (read_index_ == fill_end_)
        fill_end_ = read_index_ = 0;
    } else {
      fill_end_ = read_index_ = 0;
      const uint32_t rest = n - avail;
      uint64_t k = rest / block_size_;
      offset_ += rest % block_size_;
      if (offset_ >= block_size_) {
        k += 1;
        offset_ -= block_size_;
      }
      fetched_ += k * block_size_;
      if (!blocks_->SkipBlocks(k)) {
        error_ = true;
        return false;
      }
    }
    if (IsEOF())
      Close();
    return true;
  }

  bool IsEOF() override { return error_ || (Position() == length_ && Available() == 0); }
  bool HasError() override { return error_; }
  uint64_t GetLength() override { return length_; }
  uint64_t GetPosition() override { return Position(); }

  bool Reset() override {
    error_ = false;
    short_read_ = false;
    fetched_ = 0;
    read_index_ = fill_end_ = 0;
    offset_ = start_offset_;
    Close();
    return true;
  }

  bool Test() override { return blocks_->Test(); }

 private:
  uint32_t Available() const { return fill_end_ - read_index_; }
  uint64_t Position() const { return fetched_ + offset_ - Available() - start_offset_; }
  uint64_t Remaining() const { return length_ - Position(); }

  // The window starts on a multiple of the block size inside the memory, so
  // the memory carries up to one block of slack for the shift.
  void AllocWindow() {
    if (memory_.data())
      return;
    const uint64_t bytes = uint64_t{window_blocks_} * block_size_ + block_size_ - 1;
    if (!memory_.Allocate(bytes)) {
      error_ = true;
      return;
    }
    ReportUnlocked(source_.get(), Operation::Stream, memory_.size(), memory_.Lock());
    const auto addr = reinterpret_cast<uintptr_t>(memory_.data());
    window_ = memory_.data() + (block_size_ - addr % block_size_) % block_size_;
    read_index_ = fill_end_ = 0;
  }

  void FreeWindow() {
    memory_.Free();
    window_ = nullptr;
  }

  // Only a fresh or reset stream is closed before its end, so starting over
  // means standing at `start` with nothing fetched.
  void EnsureStarted() {
    if (started_)
      return;
    AllocWindow();
    if (error_)
      return;
    if (!blocks_->Reset()) {
      error_ = true;
      return;
    }
    error_ = !blocks_->SkipBlocks(start_ / block_size_);
    started_ = true;
    offset_ = start_offset_;
  }

  void Close() {
    FreeWindow();
    if (started_)
      blocks_->Reset();
    started_ = false;
  }

  // A request of a window or more, standing at a block boundary, takes its
  // whole blocks straight from the block stream into the caller's memory
  // when that is aligned as the window would be (what unbuffered file reads
  // need): the same data without the copy through the window, and one block
  // stream read instead of one a window. Cuts n to the bytes taken; false
  // when the request does not qualify, and nothing was read.
  bool ReadDirect(uint8_t* out, uint32_t& n) {
    // Only blocks of a power of two are alignments (sectors, sample frames).
    if (offset_ != 0 || (block_size_ & (block_size_ - 1)) != 0 ||
        reinterpret_cast<uintptr_t>(out) % block_size_ != 0)
      return false;
    const uint64_t blocks = std::min<uint64_t>(n, Remaining()) / block_size_;
    if (blocks < window_blocks_)
      return false;
    const uint64_t bytes = blocks * block_size_;
    const uint64_t got = blocks_->ReadBlocks(out, blocks);
    if (blocks_->HasError()) {
      error_ = true;
      n = 0;
      return true;
    }
    // A short delivery hands out the windows that came whole, as reading
    // window by window would have, and fails the step after them.
    const uint64_t window = uint64_t{window_blocks_} * block_size_;
    const uint64_t kept = got < bytes ? got / window * window : bytes;
    short_read_ = got < bytes;
    if (kept == 0) {
      FailShort();
      n = 0;
      return true;
    }
    fetched_ += kept;
    n = static_cast<uint32_t>(kept);
    return true;
  }

  void FailShort() {
    short_read_ = false;
    error_ = true;
    Report(source_.get(), Operation::FileStream, Phase::Failed, kMsgNotEnoughData);
  }

  uint32_t ReadChunk(void* buf, uint32_t n) {
    // At the end the window is gone; starting again would only re-read the
    // stream's first blocks.
    if (IsEOF())
      return 0;
    EnsureStarted();
    if (short_read_)
      FailShort();
    if (error_)
      return 0;
    auto* out = static_cast<uint8_t*>(buf);
    uint32_t avail = Available();
    n = static_cast<uint32_t>(std::min<uint64_t>(n, Remaining()));
    uint32_t total = 0;
    if (avail > 0) {
      const uint32_t c = std::min(n, avail);
      std::memcpy(out, window_ + read_index_, c);
      read_index_ += c;
      n -= c;
      avail -= c;
      total = c;
    }
    if (avail == 0 && ReadDirect(out + total, n)) {
      if (error_)
        return 0;
      total += n;
      n = 0;
    } else if (avail == 0) {
      fill_end_ = read_index_ = 0;
      const uint64_t rest = Remaining() + offset_;
      const uint64_t need = (rest + block_size_ - 1) / block_size_;
      const uint64_t k = std::min<uint64_t>(window_blocks_, need);
      const uint64_t bytes = k * block_size_;
      const uint64_t expected = need > window_blocks_ ? bytes : rest;
      if (bytes > 0) {
        const uint64_t got = blocks_->ReadBlocks(window_, k);
        if (blocks_->HasError()) {
          error_ = true;
          return 0;
        }
        if (got < expected) {
          error_ = true;
          Report(source_.get(), Operation::FileStream, Phase::Failed, kMsgNotEnoughData);
          return 0;
        }
        fill_end_ = static_cast<uint32_t>(expected);
        read_index_ = offset_;
        offset_ = 0;
        fetched_ += expected;
        const uint32_t c = std::min(n, Available());
        std::memcpy(out + total, window_ + read_index_, c);
        read_index_ += c;
        total += c;
        if (Available() == 0)
          fill_end_ = read_index_ = 0;
      }
    }
    if (IsEOF())
      Close();
    return total;
  }

  Ref<IMessageSource> source_;
  Ref<IBlockStream> blocks_;
  bool error_ = false;
  const uint64_t start_;
  const uint32_t block_size_;
  const uint32_t start_offset_;
  const uint64_t length_;
  uint64_t fetched_ = 0;
  platform::LockedMemory memory_;
  uint8_t* window_ = nullptr;
  const uint32_t window_blocks_;
  uint32_t read_index_ = 0;
  uint32_t fill_end_ = 0;
  uint32_t offset_;
  bool started_ = false;
  bool short_read_ = false;  // the last direct read came up short
};

}  // namespace

Ref<IDataStream> MakeReadAheadStream(IMessageSource* source, IBlockStream* blocks,
                                     uint32_t window_blocks, uint64_t start, uint64_t length) {
  if (!blocks || window_blocks == 0)
    return nullptr;
  const uint32_t block_size = blocks->GetBlockSize();
  if (block_size == 0 || uint64_t{window_blocks} * block_size > kMaxWindowBytes)
    return nullptr;
  if (length == 0) {
    const uint64_t total = blocks->GetLength();
    length = start < total ? total - start : 0;
  }
  return adopt<IDataStream>(new ReadAheadStream(source, blocks, window_blocks, start, length));
}

}  // namespace zelk
