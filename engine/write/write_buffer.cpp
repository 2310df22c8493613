#include "engine/write/write_buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/messages/report.h"
#include "platform/event.h"
#include "platform/locked_memory.h"
#include "zelk/object_impl.h"

namespace zelk {

namespace {

constexpr uint64_t kMaxRingBytes = uint64_t{1} << 31;
constexpr uint32_t kMaxBlocksPerStep = 10;
// The fill thread looks at the ring at least this often even when the writer
// gives no sign, so a missed wake-up costs latency, never progress.
constexpr uint32_t kFillPollMs = 100;
// A full ring is topped up once this share of it is free again, not after
// every block: each side wakes the other by fill level, so a steady write
// costs a handful of wake-ups a second instead of one per block.
constexpr uint32_t kRefillShare = 8;

class Buffer final : public Object<IBuffer, kIdBuffer>, public BlockLender {
 public:
  Buffer(IMessageSource* source, uint32_t blocks, uint32_t block_size, uint32_t max_read_blocks)
      : ring_bytes_((blocks + 1) * block_size),
        max_read_blocks_(max_read_blocks),
        block_size_(block_size),
        refill_bytes_(std::max(blocks / kRefillShare, 1u) * block_size),
        ready_bytes_(std::min(max_read_blocks, blocks) * block_size),
        source_(share(source)) {}

  bool AllocMemory() { return ring_.Allocate(ring_bytes_); }

  ~Buffer() override { Stop(); }

  // The recorder hands the same ring to every track of a write; it is locked
  // once and stays so until it is freed, since locking and unlocking 16 MiB
  // walk all of its pages each time.
  bool LockMemory() override {
    if (!lock_tried_) {
      lock_tried_ = true;
      ReportUnlocked(source_.get(), Operation::BufferFill, ring_.size(), ring_.Lock());
    }
    return true;
  }
  bool UnlockMemory() override { return true; }

  bool AddStream(IDataStream* stream, uint32_t flags) override {
    if (fill_active_ || !stream)
      return false;
    Entry entry{share(stream), flags, 0, stream->GetLength()};
    total_blocks_ += (entry.length + block_size_ - 1) / block_size_;
    std::lock_guard lock(streams_lock_);
    queue_.push_back(std::move(entry));
    return true;
  }

  bool Fill(bool* more) override {
    if (fill_active_ && fill_id_.load() != std::this_thread::get_id()) {
      Report(source_.get(), Operation::BufferFill, Phase::Failed, kMsgFillRunning);
      return false;
    }
    return FillRing(more);
  }

  bool AsyncFillBuffer() override {
    if (fill_active_)
      return false;
    fill_active_ = true;
    try {
      // A new thread inherits the creator's scheduling policy and nice value,
      // so the fill side runs at the priority the writer had before it raised
      // its own.
      fill_thread_ = std::thread([this] { FillThread(); });
    } catch (const std::system_error&) {
      fill_active_ = false;
      return false;
    }
    return true;
  }

  bool IsFillFinished() override { return fill_finished_.load(std::memory_order_acquire); }

  int32_t GetFilledBlocks() override {
    const uint32_t w = write_cursor_.load(std::memory_order_acquire);
    const uint32_t r = read_cursor_.load(std::memory_order_acquire);
    return static_cast<int32_t>((w + ring_bytes_ - r) % ring_bytes_ / block_size_);
  }
  int32_t GetCapacityBlocks() override {
    return static_cast<int32_t>((ring_bytes_ - block_size_) / block_size_);
  }

  bool Read(void* dest, uint32_t* blocks) override {
    if (!dest || !blocks)
      return false;
    const Waiting h = Look();
    if (!ReportHandOut(h)) {
      *blocks = 0;
      WakeFillSide();
      return true;
    }
    *blocks = h.blocks;
    blocks_read_.fetch_add(h.blocks, std::memory_order_relaxed);
    auto* out = static_cast<uint8_t*>(dest);
    CopyOut(out, h.first);
    CopyOut(out + h.first, h.total - h.first);
    WakeFillSide();
    Report(source_.get(), Operation::BufferRead, Phase::Done, kMsgNoError);
    return true;
  }

  bool Lend(LentBlocks* out) override {
    const Waiting h = Look();
    if (h.total > h.first)
      return false;
    *out = {};
    if (!ReportHandOut(h)) {
      WakeFillSide();
      return true;
    }
    blocks_read_.fetch_add(h.blocks, std::memory_order_relaxed);
    *out = {ring_.data() + h.r, h.blocks, MoreAfter(h.total)};
    Report(source_.get(), Operation::BufferRead, Phase::Done, kMsgNoError);
    return true;
  }

  void GiveBack(uint32_t blocks) override {
    if (blocks == 0)
      return;
    const uint32_t r = read_cursor_.load(std::memory_order_relaxed);
    read_cursor_.store((r + blocks * block_size_) % ring_bytes_);
    WakeFillSide();
  }

  // The streams are looked at before the cursors: the fill side publishes a
  // stream's last bytes before it lets go of the stream, so a writer that finds
  // no stream left also finds every byte of it.
  bool IsEmpty() override {
    {
      std::lock_guard lock(streams_lock_);
      if (!queue_.empty() || current_.stream)
        return false;
    }
    return write_cursor_.load(std::memory_order_acquire) ==
           read_cursor_.load(std::memory_order_acquire);
  }

  uint32_t GetBlockSize() override { return block_size_; }
  uint32_t GetTotalBlocks() override {
    return static_cast<uint32_t>(std::min<uint64_t>(total_blocks_, UINT32_MAX));
  }

  void Stop() override {
    if (fill_thread_.joinable()) {
      cancel_.Set();
      space_available_.Set();
      fill_thread_.join();
      cancel_.Reset();
      space_available_.Reset();
      fill_ended_.Reset();
      fill_finished_ = false;
      fill_active_ = false;
    }
    std::deque<Entry> dropped;
    Entry current;
    {
      std::lock_guard lock(streams_lock_);
      dropped.swap(queue_);
      std::swap(current, current_);
    }
    data_available_.Reset();
    blocks_read_ = 0;
    total_blocks_ = 0;
    read_cursor_ = 0;
    write_cursor_ = 0;
  }

  void WaitForData() override {
    while (!WaitForDataFor(platform::kInfinite)) {
    }
  }

  // The writer sleeps until a whole block write's worth waits, the streams
  // are through, or the fill has ended; it says so first, so the fill side
  // sets the event only for a writer that waits, and only once there is
  // enough to write. Time-outs are what a writer that waits in slices
  // chooses.
  bool WaitForDataFor(uint32_t timeout_ms) override {
    if (!fill_active_ || IsEmpty())
      return true;
    writer_waiting_.store(true);
    if (DataReady()) {
      writer_waiting_.store(false);
      return true;
    }
    const int woke = platform::WaitAny({&data_available_, &fill_ended_}, timeout_ms);
    writer_waiting_.store(false);
    // A source that stalls short of a write's worth must not keep the
    // blocks it did deliver from the recorder: after the time-out, any
    // whole block is worth writing.
    return woke != platform::kWaitTimeout || DataReady() || FilledBytes() >= block_size_;
  }

 private:
  struct Entry {
    Ref<IDataStream> stream;
    uint32_t flags = 0;
    uint64_t bytes_read = 0;
    uint64_t length = 0;
  };

  // The whole blocks a hand-out takes, at most the read limit: `first` bytes
  // from the read cursor r on, then `total - first` from the ring's start.
  struct Waiting {
    uint32_t r = 0;
    uint32_t w = 0;
    uint32_t part1 = 0;
    uint32_t part2 = 0;
    uint32_t blocks = 0;
    uint32_t first = 0;
    uint32_t total = 0;
  };

  Waiting Look() const {
    Waiting h;
    h.w = write_cursor_.load(std::memory_order_acquire);
    h.r = read_cursor_.load(std::memory_order_relaxed);
    h.part1 = h.w - h.r;
    if (h.w < h.r) {
      h.part1 = ring_bytes_ - h.r;
      h.part2 = h.w;
    }
    h.blocks = std::min((h.part1 + h.part2) / block_size_, max_read_blocks_);
    const uint32_t bytes = h.blocks * block_size_;
    h.first = std::min(h.part1, bytes);
    h.total = std::min(h.first + h.part2, bytes);
    return h;
  }

  // The reports of a hand-out; false when nothing waits.
  bool ReportHandOut(const Waiting& h) {
    Report(source_.get(), Operation::BufferRead, Phase::Begin, kMsgReadStart);
    if (h.part1 == 0) {
      Report(source_.get(), Operation::BufferRead, Phase::Done, kMsgReadZeroBlocks);
      return false;
    }
    Report(source_.get(), Operation::BufferRead, Phase::Progress, kMsgReadCursors,
           {{"WRITECURSOR", static_cast<int32_t>(h.w)},
            {"READCURSOR", static_cast<int32_t>(h.r)},
            {"DIFF", static_cast<int32_t>(h.w) - static_cast<int32_t>(h.r)},
            {"PART1", static_cast<int32_t>(h.part1)},
            {"PART2", static_cast<int32_t>(h.part2)}});
    if (h.part1 % block_size_ != 0 || h.part2 % block_size_ != 0)
      Report(source_.get(), Operation::BufferRead, Phase::Progress, kMsgReadUnaligned);
    return true;
  }

  // What IsEmpty will say once `bytes` more are out of the ring.
  bool MoreAfter(uint32_t bytes) {
    if (StreamsLeft())
      return true;
    const uint32_t r = (read_cursor_.load(std::memory_order_relaxed) + bytes) % ring_bytes_;
    return write_cursor_.load(std::memory_order_acquire) != r;
  }

  uint32_t FreeBytes(uint32_t r, uint32_t w) const {
    return r <= w ? ring_bytes_ - block_size_ + r - w : r - block_size_ - w;
  }
  uint32_t FilledBytes() const {
    const uint32_t w = write_cursor_.load();
    const uint32_t r = read_cursor_.load();
    return (w + ring_bytes_ - r) % ring_bytes_;
  }

  bool DataReady() {
    return FilledBytes() >= ready_bytes_ || !StreamsLeft() || fill_finished_.load();
  }

  // The cursor moves and the waiting flags are sequentially consistent, so
  // of a side that goes to sleep and the other that makes room or data, at
  // least one sees the other's change: no wake-up is lost.
  void WakeFillSide() {
    if (fill_waiting_.load() && FillSideHasWork() && fill_waiting_.exchange(false))
      space_available_.Set();
  }

  // While streams are left the fill side waits for room worth a refill;
  // after the last one, for the writer to take the last whole block, so that
  // it can tell that no more data will come.
  bool FillSideHasWork() {
    if (StreamsLeft())
      return FreeBytes(read_cursor_.load(), write_cursor_.load()) >= refill_bytes_;
    return FilledBytes() < block_size_;
  }

  void WakeWriter(bool any_amount) {
    if (writer_waiting_.load() && (any_amount || FilledBytes() >= ready_bytes_) &&
        writer_waiting_.exchange(false)) {
      data_available_.Set();
    }
  }

  // The fill thread sleeps until the writer has made room worth a refill,
  // Stop cancels or the poll time passes; true when cancelled.
  bool WaitForSpace() {
    fill_waiting_.store(true);
    if (FillSideHasWork()) {
      fill_waiting_.store(false);
      return cancel_.IsSet();
    }
    const int woke = platform::WaitAny({&cancel_, &space_available_}, kFillPollMs);
    fill_waiting_.store(false);
    return woke == 0;
  }

  // Only the writer moves the read cursor, and only after the bytes are out.
  void CopyOut(uint8_t* dest, uint32_t n) {
    if (n == 0)
      return;
    uint32_t r = read_cursor_.load(std::memory_order_relaxed);
    std::memcpy(dest, ring_.data() + r, n);
    r += n;
    if (r == ring_bytes_)
      r = 0;
    read_cursor_.store(r);
  }

  // Only the fill side moves the write cursor, and only after the bytes are in.
  void Publish(uint32_t w, uint32_t n) {
    w += n;
    if (w == ring_bytes_)
      w = 0;
    write_cursor_.store(w);
    WakeWriter(false);
  }

  // Drops the current stream; the caller is the fill side.
  void DropCurrent() {
    Entry gone;
    {
      std::lock_guard lock(streams_lock_);
      std::swap(gone, current_);
    }
  }

  // The next stream leaves the queue and becomes current in one step, as far
  // as IsEmpty can see.
  void TakeNext() {
    std::lock_guard lock(streams_lock_);
    current_ = std::move(queue_.front());
    queue_.pop_front();
  }

  bool StreamsLeft() {
    std::lock_guard lock(streams_lock_);
    return !queue_.empty() || current_.stream;
  }

  // Blocks are still to come while a stream is left or a whole block waits.
  // A partial block behind the last stream can never be completed.
  bool MoreToCome() {
    if (StreamsLeft())
      return true;
    const uint32_t w = write_cursor_.load(std::memory_order_relaxed);
    const uint32_t r = read_cursor_.load(std::memory_order_acquire);
    return (w + ring_bytes_ - r) % ring_bytes_ >= block_size_;
  }

  void FailStream(int32_t code) {
    Report(source_.get(), Operation::BufferFill, Phase::Failed, code);
    DropCurrent();
  }

  bool FillRing(bool* more) {
    const uint32_t capacity = static_cast<uint32_t>(GetCapacityBlocks());
    bool failed = false;
    for (;;) {
      if (!StreamsLeft())
        break;
      const uint32_t r = read_cursor_.load(std::memory_order_acquire);
      const uint32_t w = write_cursor_.load(std::memory_order_relaxed);
      const uint32_t free = FreeBytes(r, w);
      const uint32_t filled = ring_bytes_ - block_size_ - free;
      if (source_)
        source_->ReportBuffer(0, static_cast<int32_t>(filled / block_size_ * 100 / capacity));
      if (free == 0)
        break;
      if (cancel_.IsSet())
        break;
      if (!current_.stream)
        TakeNext();

      // Contiguous room up to the read cursor or the ring's end; a partly
      // written block is completed first, so a block never straddles the wrap.
      uint32_t chunk = r > w ? r - w : ring_bytes_ - w;
      chunk = std::min({chunk, free, kMaxBlocksPerStep * block_size_});
      if (w % block_size_ != 0)
        chunk = block_size_ - w % block_size_;
      const auto pad =
          static_cast<uint32_t>((block_size_ - current_.bytes_read % block_size_) % block_size_);
      uint8_t* at = ring_.data() + w;

      if (current_.bytes_read < current_.length) {
        const uint64_t left = current_.length - current_.bytes_read;
        const uint32_t n = current_.stream->ReadSome(at, chunk);
        // A stream that delivers nothing, or ends before the length it gave
        // when it was added, would leave the fill waiting for bytes that
        // never come.
        const bool short_end = n < std::min<uint64_t>(chunk, left) && current_.stream->IsEOF();
        if (current_.stream->HasError() || n == 0 || short_end) {
          FailStream(kMsgFillReadFailed);
          failed = true;
          break;
        }
        current_.bytes_read += n;
        if (current_.bytes_read > current_.length) {
          FailStream(kMsgFillTooLong);
          failed = true;
          break;
        }
        Publish(w, n);
      } else if ((current_.flags & kPadToBlock) && pad > 0) {
        const uint32_t n = std::min(chunk, pad);
        std::memset(at, 0, n);
        current_.bytes_read += n;
        Publish(w, n);
      } else {
        DropCurrent();
      }
    }
    if (more)
      *more = !failed && MoreToCome();
    // Full, through or failed: a waiting writer has all it will get for now.
    WakeWriter(true);
    return !failed;
  }

  void FillThread() {
    fill_id_.store(std::this_thread::get_id());
    bool more = false;
    bool ok = FillRing(&more);
    while (ok) {
      if (!more) {
        Report(source_.get(), Operation::BufferFill, Phase::Progress, kMsgFillNoMoreData,
               {{"BLOCKCOUNT", static_cast<int32_t>(GetTotalBlocks())},
                {"BLOCKSREAD", static_cast<int32_t>(blocks_read_.load())}});
        break;
      }
      if (WaitForSpace()) {
        Report(source_.get(), Operation::BufferFill, Phase::Progress, kMsgFillCanceled);
        break;
      }
      ok = FillRing(&more);
    }
    Report(source_.get(), Operation::BufferFill, Phase::Progress, kMsgFillThreadStopped);
    fill_finished_.store(true, std::memory_order_release);
    fill_ended_.Set();
  }

  platform::LockedMemory ring_;
  const uint32_t ring_bytes_;
  const uint32_t max_read_blocks_;
  const uint32_t block_size_;
  bool lock_tried_ = false;
  const uint32_t refill_bytes_;
  const uint32_t ready_bytes_;
  std::atomic<uint32_t> read_cursor_{0};
  std::atomic<uint32_t> write_cursor_{0};
  // Guards the queue and which stream is current against IsEmpty; the stream
  // objects themselves are used by the fill side alone.
  std::mutex streams_lock_;
  std::deque<Entry> queue_;
  Entry current_;
  Ref<IMessageSource> source_;
  // Changed only while no fill thread runs.
  uint64_t total_blocks_ = 0;
  std::atomic<uint32_t> blocks_read_{0};
  platform::Event data_available_{platform::Event::Mode::kAutoReset};
  platform::Event cancel_{platform::Event::Mode::kManualReset};
  platform::Event space_available_{platform::Event::Mode::kAutoReset};
  platform::Event fill_ended_{platform::Event::Mode::kManualReset};
  std::thread fill_thread_;
  std::atomic<std::thread::id> fill_id_{};
  std::atomic<bool> fill_active_{false};
  std::atomic<bool> fill_finished_{false};
  std::atomic<bool> fill_waiting_{false};
  std::atomic<bool> writer_waiting_{false};
};

}  // namespace

Ref<IBuffer> MakeWriteBuffer(IMessageSource* source, uint32_t blocks, uint32_t block_size,
                             uint32_t max_read_blocks) {
  if (blocks == 0 || block_size == 0 || max_read_blocks == 0)
    return nullptr;
  if ((uint64_t{blocks} + 1) * block_size > kMaxRingBytes)
    return nullptr;
  auto* buffer = new Buffer(source, blocks, block_size, max_read_blocks);
  Ref<IBuffer> ref = adopt<IBuffer>(buffer);
  if (!buffer->AllocMemory())
    return nullptr;
  return ref;
}

}  // namespace zelk
