// The block loop of a write and the ring it reads from.
#include <algorithm>
#include <string>

#include "engine/drivers/helpers_mmccw.h"
#include "engine/messages/report.h"
#include "engine/write/write_buffer.h"
#include "engine/write/write_process.h"
#include "platform/thread_priority.h"

namespace zelk {

namespace {

// One WriteBlocks call carries at most this many bytes of whole blocks.
constexpr uint32_t kMaxWriteBytes = 65536;
// The most ring memory one buffer may take; a larger request gets this.
constexpr uint64_t kMaxRingBytes = uint64_t{1} << 30;
// While the ring is empty the writer waits this long at a time and asks the
// client about aborting in between, so a source that stalls cannot hold the
// write for ever.
constexpr uint32_t kDataWaitSliceMs = 20;
// What the recorder is given to finish the block in flight after an abort.
constexpr uint32_t kAbortSettleMs = 1500;

}  // namespace

bool WriteProcess::WritePart(uint32_t* writeAddress, IBuffer* buffer) {
  if (!writeAddress || !buffer)
    return false;
  const platform::ThreadPriorityBoost boost;
  if (!boost.raised())
    ReportText(source_, Operation::Trace, Phase::Trace, kMsgPlainMessage, boost.description());
  const uint32_t blockSize = buffer->GetBlockSize();
  const auto capacity = static_cast<uint64_t>(std::max(buffer->GetCapacityBlocks(), 1));
  uint64_t written = 0;
  auto aborted = [&] {
    if (!source_ || !source_->QueryAbort(ProgressKind::Writing))
      return false;
    if (descriptor_.WaitUntilReady)
      descriptor_.WaitUntilReady(handle_, kAbortSettleMs);
    Report(source_, Operation::Write, Phase::Failed, kMsgUserAborted);
    return true;
  };
  // The engine's own ring lends its blocks to a driver that can send them
  // from where they lie, saving a copy of every block into the data buffer.
  BlockLender* lender = descriptor_.WriteBlocksFrom ? dynamic_cast<BlockLender*>(buffer) : nullptr;
  while (!buffer->IsEmpty()) {
    // Looked at before the read: once the fill side has ended, a read that
    // still finds no whole block means none can come.
    const bool fillEnded = buffer->IsFillFinished();
    LentBlocks lent;
    uint32_t n = 0;
    if (lender && lender->Lend(&lent)) {
      n = lent.blocks;
    } else {
      uint8_t* dest = descriptor_.GetDataBuffer ? descriptor_.GetDataBuffer(handle_) : nullptr;
      if (!buffer->Read(dest, &n))
        return false;
    }
    if (n == 0) {
      if (fillEnded) {
        Report(source_, Operation::Write, Phase::Failed, kMsgStreamShorterThanTrack);
        return false;
      }
      while (!buffer->WaitForDataFor(kDataWaitSliceMs)) {
        if (aborted())
          return false;
      }
      continue;
    }
    bool sent = false;
    if (lent.data) {
      sent = descriptor_.WriteBlocksFrom(handle_, lent.data, *writeAddress, n, blockSize,
                                         lent.more ? 1 : 0);
      lender->GiveBack(n);
    } else {
      const bool more = !buffer->IsEmpty();
      sent = descriptor_.WriteBlocks &&
             descriptor_.WriteBlocks(handle_, *writeAddress, n, blockSize, more ? 1 : 0);
    }
    if (!sent) {
      // Failing after more than a ring-full went out in this call means the
      // ring ran dry under the recorder; earlier, the unit itself refused.
      // The unit's reason (no disc, a write error) goes with the report, so
      // the user learns why and not only that the write failed.
      const int32_t code = written > capacity ? kMsgBufferUnderrun : kMsgCouldNotWrite;
      const std::string reason = drivers::SenseReason(handle_);
      if (reason.empty())
        Report(source_, Operation::Write, Phase::Failed, code);
      else
        ReportText(source_, Operation::Write, Phase::Failed, code, reason);
      return false;
    }
    Report(source_, Operation::Write, Phase::Progress, kMsgWritePartDone,
           {{"BLOCKS", static_cast<int32_t>(n)}});
    written += n;
    bytesWritten_ += uint64_t{n} * blockSize;
    if (source_) {
      source_->ReportBuffer(
          static_cast<int32_t>(ProgressKind::Buffer),
          static_cast<int32_t>(static_cast<uint64_t>(std::max(buffer->GetFilledBlocks(), 0)) * 100 /
                               capacity));
      if (totalBytes_ > 0)
        source_->ReportProgress(ProgressKind::Writing,
                                static_cast<int32_t>(bytesWritten_ * 100 / totalBytes_));
    }
    if (aborted())
      return false;
    *writeAddress += n;
  }
  return true;
}

Ref<IBuffer> WriteProcess::CreateWriteBuffer(uint32_t bufferBytes, uint32_t blockSize) {
  if (blockSize == 0 || blockSize > kMaxWriteBytes)
    return nullptr;
  const uint32_t maxRead = kMaxWriteBytes / blockSize;
  const uint64_t blocks =
      std::min<uint64_t>(bufferBytes / blockSize, kMaxRingBytes / blockSize - 1);
  if (blocks <= maxRead) {
    Report(source_, Operation::Write, Phase::Failed, kMsgBufferTooSmall,
           {{"BLOCKS", static_cast<int32_t>(maxRead)}});
    return nullptr;
  }
  if (cachedBuffer_) {
    if (cachedBuffer_->GetBlockSize() == blockSize) {
      cachedBuffer_->Stop();
      return cachedBuffer_;
    }
    cachedBuffer_.reset();
  }
  Ref<IBuffer> buffer = MakeWriteBuffer(source_, static_cast<uint32_t>(blocks), blockSize, maxRead);
  if (buffer)
    cachedBuffer_ = buffer;
  return buffer;
}

}  // namespace zelk
