/*
 * Drives the write buffer from the test's own thread, so counts and report codes can be compared
 * exactly. Streams are queued, Fill copies their bytes into the ring, and Read hands them out in
 * batches of whole blocks, which are compared with the tagged bytes each stream is known to
 * produce. The fixture keeps the fake source, the buffer and the receiving memory together. The
 * source records what the buffer reports, so a test can check a refusal or an empty read by its
 * codes as well as by its return value.
 */
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

#include "engine/streams/memory_stream.h"
#include "engine/write/write_buffer.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using testing::FakeSource;
using testing::MakeFakeSource;
using testing::ScriptedStream;
using testing::TaggedBytes;

constexpr uint32_t kAudioBlock = 2352;

struct BufferFixture {
  // The receiving memory holds one full batch, the most a single Read may hand out: 27 blocks of
  // 2352 bytes are 63504 bytes by default.
  BufferFixture(uint32_t blocks, uint32_t block_size, uint32_t max_read = 27)
      : source(MakeFakeSource()),
        buffer(MakeWriteBuffer(source.get(), blocks, block_size, max_read)),
        out(uint64_t{max_read} * block_size) {}

  // The returned reference may be dropped: the buffer keeps its own until the stream is finished
  // with or Stop is called. Tests that count references or reads hold on to it.
  Ref<ScriptedStream> Add(uint32_t tag, uint64_t length, uint32_t flags) {
    auto s = adopt(new ScriptedStream(tag, length, length));
    EXPECT_TRUE(buffer->AddStream(s.get(), flags));
    return s;
  }

  // Reads one batch; returns its bytes.
  std::vector<uint8_t> ReadBatch() {
    // Starts at a nonzero count, so an empty batch proves that Read itself wrote 0.
    uint32_t n = 99;
    EXPECT_TRUE(buffer->Read(out.data(), &n));
    return {out.begin(), out.begin() + uint64_t{n} * buffer->GetBlockSize()};
  }

  // Members are built in this order: the buffer's initializer already uses the source, so the
  // source must stay declared first.
  Ref<FakeSource> source;
  Ref<IBuffer> buffer;
  std::vector<uint8_t> out;
};

TEST(WriteBuffer, PaddedStreamEndsOnABlockOfZeros) {
  BufferFixture f(30, kAudioBlock);
  f.Add(1, 1000, kPadToBlock);
  EXPECT_EQ(f.buffer->GetTotalBlocks(), 1u);
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  EXPECT_EQ(f.buffer->GetFilledBlocks(), 1);
  auto expected = TaggedBytes(1, 1000);
  // 1000 data bytes are followed by 1352 zeros to make 2352.
  expected.resize(kAudioBlock, 0);
  EXPECT_EQ(f.ReadBatch(), expected);
  EXPECT_TRUE(f.buffer->IsEmpty());
}

// Without the flag the next stream continues the partial block; the bytes
// behind the last whole block wait for a stream that completes it.
TEST(WriteBuffer, UnpaddedStreamsShareBlocks) {
  BufferFixture f(30, kAudioBlock);
  f.Add(1, 1500, 0);
  f.Add(2, 1500, 0);
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  auto expected = TaggedBytes(1, 1500);
  const auto second = TaggedBytes(2, 1500);
  // The first block has room for 2352 - 1500 = 852 bytes of the second stream. The other 648 stay
  // in the ring, so it is not empty although the next batch is.
  expected.insert(expected.end(), second.begin(), second.begin() + 852);
  EXPECT_EQ(f.ReadBatch(), expected);
  EXPECT_FALSE(f.buffer->IsEmpty());
  EXPECT_TRUE(f.ReadBatch().empty());

  f.Add(3, 100, kPadToBlock);
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  auto rest = std::vector<uint8_t>(second.begin() + 852, second.end());
  const auto third = TaggedBytes(3, 100);
  rest.insert(rest.end(), third.begin(), third.end());
  // Padding is measured by the stream's own length, not by where it lies in the block: 100 bytes
  // get 2252 zeros. With the 648 bytes left over that makes 3000, of which one block of 2352 can
  // be read.
  rest.resize(rest.size() + kAudioBlock - 100 % kAudioBlock, 0);
  rest.resize(kAudioBlock);  // one whole block; the padding's tail waits
  EXPECT_EQ(f.ReadBatch(), rest);
}

TEST(WriteBuffer, RingHoldsItsCapacityAndNoMore) {
  BufferFixture f(5, 16, 3);
  // Twelve blocks for a ring of five, so Fill has to stop with data left in the stream.
  f.Add(1, 16 * 12, 0);
  bool more = false;
  ASSERT_TRUE(f.buffer->Fill(&more));
  EXPECT_TRUE(more);
  EXPECT_EQ(f.buffer->GetCapacityBlocks(), 5);
  EXPECT_EQ(f.buffer->GetFilledBlocks(), 5);
  EXPECT_EQ(f.source->last_buffer_level.load(), 100);
  const auto all = TaggedBytes(1, 16 * 12);
  EXPECT_EQ(f.ReadBatch(), std::vector<uint8_t>(all.begin(), all.begin() + 48));
  // Three blocks went out, so three more fit: the ring now holds blocks 3 to 7, and the following
  // batches take three and then the remaining two.
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  EXPECT_EQ(f.buffer->GetFilledBlocks(), 5);
  // The data now wraps the ring's end: one Read hands out tail and head.
  EXPECT_EQ(f.ReadBatch(), std::vector<uint8_t>(all.begin() + 48, all.begin() + 96));
  EXPECT_EQ(f.ReadBatch(), std::vector<uint8_t>(all.begin() + 96, all.begin() + 128));
}

TEST(WriteBuffer, ReadOfAnEmptyRingHandsOutNothing) {
  BufferFixture f(30, kAudioBlock);
  EXPECT_TRUE(f.ReadBatch().empty());
  EXPECT_EQ(f.source->Codes(Operation::BufferRead),
            (std::vector<int32_t>{kMsgReadStart, kMsgReadZeroBlocks}));
  EXPECT_TRUE(f.buffer->IsEmpty());
}

TEST(WriteBuffer, ReadReportsItsCursors) {
  // The cursors are in bytes and are reported as they stood before the batch was taken. DIFF is
  // therefore all 30 filled bytes, though this Read may hand out only two blocks, 20 bytes.
  BufferFixture f(4, 10, 2);
  f.Add(1, 30, 0);
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  f.ReadBatch();
  EXPECT_EQ(f.source->Codes(Operation::BufferRead),
            (std::vector<int32_t>{kMsgReadStart, kMsgReadCursors, kMsgNoError}));
  const auto* r = f.source->Find(kMsgReadCursors);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->params.at("WRITECURSOR"), 30);
  EXPECT_EQ(r->params.at("%_READCURSOR%"), 0);
  EXPECT_EQ(r->params.at("DIFF"), 30);
  EXPECT_EQ(r->params.at("PART1"), 30);
  EXPECT_EQ(r->params.at("PART2"), 0);
}

TEST(WriteBuffer, StopDropsTheStreamsAndEmptiesTheRing) {
  BufferFixture f(3, 10);
  auto a = f.Add(1, 100, 0);
  auto b = f.Add(2, 100, 0);
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  // Still 20 after a Fill that could take only three blocks: the total counts what was queued, not
  // what is in the ring.
  EXPECT_EQ(f.buffer->GetTotalBlocks(), 20u);
  f.buffer->Stop();
  EXPECT_EQ(f.buffer->GetTotalBlocks(), 0u);
  EXPECT_EQ(f.buffer->GetFilledBlocks(), 0);
  EXPECT_TRUE(f.buffer->IsEmpty());
  EXPECT_EQ(testing::RefCount(a.get()), 1);  // the buffer holds none any more
  EXPECT_EQ(testing::RefCount(b.get()), 1);
}

// A source that breaks the fill's assumptions ends the fill with a failure
// at once instead of leaving it to wait or loop.
TEST(WriteBuffer, BrokenSourcesEndTheFillWithAFailure) {
  struct Case {
    ScriptedStream::After after;
    uint64_t delivers;
    uint64_t claims;
    int32_t code;
  };
  const Case cases[] = {
      {ScriptedStream::After::kFail, 50, 100, kMsgFillReadFailed},
      {ScriptedStream::After::kStall, 50, 100, kMsgFillReadFailed},  // reads 0, no end
      {ScriptedStream::After::kEnd, 50, 100, kMsgFillReadFailed},    // ends early
      {ScriptedStream::After::kNothing, 100, 52, kMsgFillTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    BufferFixture f(30, 10);
    auto s = adopt(new ScriptedStream(1, c.delivers, c.claims, c.after));
    // Small steps make the fault show after some good data: 50 bytes take two reads and the third
    // meets the fault. The bound of four reads below catches a fill that keeps retrying.
    s->SetStep(25);
    ASSERT_TRUE(f.buffer->AddStream(s.get(), kPadToBlock));
    // Preset to true, so the check below proves that a failed Fill clears it.
    bool more = true;
    EXPECT_FALSE(f.buffer->Fill(&more));
    EXPECT_FALSE(more);
    EXPECT_LE(s->reads.load(), 4);
    EXPECT_EQ(f.source->Codes(Operation::BufferFill), (std::vector<int32_t>{c.code}));
  }
}

TEST(WriteBuffer, EmptyAndExactStreamsNeedNoPadding) {
  BufferFixture f(30, 10);
  f.Add(1, 0, kPadToBlock);
  f.Add(2, 20, kPadToBlock);
  f.Add(3, 0, 0);
  EXPECT_EQ(f.buffer->GetTotalBlocks(), 2u);
  bool more = false;
  ASSERT_TRUE(f.buffer->Fill(&more));
  // Both blocks are already in the ring here, yet more stays set; it is cleared by the Fill that
  // follows their being read out.
  EXPECT_TRUE(more);
  EXPECT_EQ(f.ReadBatch(), TaggedBytes(2, 20));
  ASSERT_TRUE(f.buffer->Fill(&more));
  EXPECT_FALSE(more);
  EXPECT_TRUE(f.buffer->IsEmpty());
}

// Takes page-locking away from this thread for the scope: no lockable memory
// left, and (when running as root) no capability to pass that limit.
class NoPageLocking {
 public:
  NoPageLocking() {
    getrlimit(RLIMIT_MEMLOCK, &saved_limit_);
    rlimit none = saved_limit_;
    // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the soft
    // one again without privileges.
    none.rlim_cur = 0;
    setrlimit(RLIMIT_MEMLOCK, &none);
    syscall(SYS_capget, &header_, caps_);
    __user_cap_data_struct dropped[2] = {caps_[0], caps_[1]};
    // The capability is removed from the effective set but stays permitted, which is what lets the
    // destructor put it back. Its number is below 32, so it lies in the first of the two
    // structures.
    dropped[0].effective &= ~(1u << CAP_IPC_LOCK);
    syscall(SYS_capset, &header_, dropped);
  }
  ~NoPageLocking() {
    syscall(SYS_capset, &header_, caps_);
    setrlimit(RLIMIT_MEMLOCK, &saved_limit_);
  }

 private:
  rlimit saved_limit_{};
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct caps_[2]{};
};

TEST(WriteBuffer, UnlockableRingIsUsedUnlockedWithADebugLine) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers answer every mlock with success";
#endif
  BufferFixture f(30, kAudioBlock);
  f.Add(1, 5000, kPadToBlock);
  {
    NoPageLocking scope;
    // Failing to lock is no failure for the caller: the call succeeds and leaves one message.
    EXPECT_TRUE(f.buffer->LockMemory());
  }
  EXPECT_EQ(f.source->Codes(), (std::vector<int32_t>{kMsgPlainMessage}));
  ASSERT_TRUE(f.buffer->Fill(nullptr));
  auto expected = TaggedBytes(1, 5000);
  // 5000 bytes need three blocks, 7056 bytes, the last 2056 of them zeros.
  expected.resize(3 * kAudioBlock, 0);
  EXPECT_EQ(f.ReadBatch(), expected);
  EXPECT_TRUE(f.buffer->UnlockMemory());
}

TEST(WriteBuffer, RefusesBadInput) {
  EXPECT_FALSE(MakeWriteBuffer(nullptr, 10, 0, 1));
  EXPECT_FALSE(MakeWriteBuffer(nullptr, 0, 2352, 1));
  EXPECT_FALSE(MakeWriteBuffer(nullptr, 10, 2352, 0));
  // The size must be computed in 64 bits: 0x10000000 * 2352 is 147 * 2^32, which would wrap to
  // exactly 0 in 32 bits and pass for a tiny ring.
  EXPECT_FALSE(MakeWriteBuffer(nullptr, 0x10000000, 2352, 27));  // ring past 2 GiB
  BufferFixture f(30, kAudioBlock);
  uint32_t n = 0;
  EXPECT_FALSE(f.buffer->AddStream(nullptr, 0));
  EXPECT_FALSE(f.buffer->Read(nullptr, &n));
  EXPECT_FALSE(f.buffer->Read(f.out.data(), nullptr));
}

}  // namespace
}  // namespace zelk
