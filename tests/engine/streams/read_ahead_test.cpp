/*
 * Checks that a byte stream laid over a block stream, with a window of whole blocks between them,
 * gives the exact bytes of a range without needless calls below. A fake block stream supplies
 * known bytes and counts its reads and resets, so the tests can tell a request served from the
 * window from one that went past it. The fake can also deliver less than its length or fail on a
 * chosen read, which shows how errors end a stream and how Reset recovers it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/streams/read_ahead_stream.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using testing::FakeBlockStream;
using testing::MakeFakeSource;
using testing::ReadAll;
using testing::TaggedBytes;

// Matches what the fake block stream holds, which is the same tagged pattern: Slice(1000, 10)
// builds 1010 bytes and drops the first 1000.
std::vector<uint8_t> Slice(uint64_t start, uint64_t length) {
  const auto all = TaggedBytes(1, start + length);
  return {all.begin() + static_cast<ptrdiff_t>(start), all.end()};
}

// Every byte range of the block stream, read in any client chunking, gives
// exactly the bytes of that range.
TEST(ReadAheadStream, DeliversTheByteRangeForAnyStartLengthAndChunk) {
  struct Case {
    uint32_t block;
    uint32_t window;
    uint64_t start;
    uint64_t length;
  };
  // Length 0 means up to the end, so start 10000 is an empty range. Starting at 511 for 1024 bytes
  // takes 1 byte of block 0, all of block 1 and 511 bytes of block 2. The 7-byte blocks rule out
  // arithmetic that works just for powers of two.
  const Case cases[] = {
      {512, 4, 0, 0},       {512, 4, 1000, 0},  {512, 4, 512, 1024}, {512, 4, 511, 1024},
      {512, 1, 1000, 3000}, {512, 16, 0, 1},    {512, 4, 9999, 1},   {2352, 3, 100, 7000},
      {2352, 16, 0, 2352},  {512, 4, 10000, 0}, {7, 5, 3, 9000},
  };
  for (const Case& c : cases) {
    for (uint32_t chunk : {1u, 7u, 512u, 5000u}) {
      SCOPED_TRACE(::testing::Message() << "block=" << c.block << " start=" << c.start
                                        << " length=" << c.length << " chunk=" << chunk);
      auto blocks = adopt(new FakeBlockStream(c.block, 10000));
      auto s = MakeReadAheadStream(nullptr, blocks.get(), c.window, c.start, c.length);
      const uint64_t length = c.length ? c.length : 10000 - c.start;
      EXPECT_EQ(s->GetLength(), length);
      EXPECT_EQ(ReadAll(s.get(), chunk), Slice(c.start, length));
      EXPECT_EQ(s->GetPosition(), length);
      EXPECT_FALSE(s->HasError());
      EXPECT_EQ(blocks->last_alignment, 0u);
    }
  }
}

TEST(ReadAheadStream, UnalignedStartSkipsWholeBlocksThenPassesOverTheRest) {
  auto blocks = adopt(new FakeBlockStream(512, 10000));
  auto s = MakeReadAheadStream(nullptr, blocks.get(), 4, 1000, 0);
  EXPECT_EQ(s->GetPosition(), 0u);
  std::vector<uint8_t> out(10);
  ASSERT_TRUE(s->Read(out.data(), 10));
  EXPECT_EQ(out, Slice(1000, 10));
  EXPECT_EQ(s->GetPosition(), 10u);
  EXPECT_EQ(blocks->skip_calls, 1);
  // 1000 is one block of 512 plus 488 bytes. The block is skipped, then a window of four is read,
  // and the 488 bytes are passed over in memory. Positions the client sees count from the start of
  // the range.
  EXPECT_EQ(blocks->position(), 512u + 4 * 512);
}

TEST(ReadAheadStream, ReadsInsideTheWindowDoNotTouchTheBlockStream) {
  auto blocks = adopt(new FakeBlockStream(512, 10000));
  auto s = MakeReadAheadStream(nullptr, blocks.get(), 4, 0, 0);
  std::vector<uint8_t> out(2000);
  for (int i = 0; i < 2000; i += 40)
    ASSERT_TRUE(s->Read(out.data() + i, 40));
  EXPECT_EQ(blocks->read_calls, 1);
  EXPECT_EQ(out, Slice(0, 2000));
}

// A request of a window or more into memory aligned as the window takes its
// whole blocks in one block stream read, without the window; the bytes are
// the same, and a short delivery ends as it would window by window.
TEST(ReadAheadStream, LargeAlignedReadsGoStraightIntoTheCallersMemory) {
  struct Case {
    uint32_t block;
    uint32_t window;
    uint64_t start;
    uint32_t chunk;
    bool direct;  // the stream's blocks line up with the caller's memory
  };
  // From start 1000 the first 24 bytes finish a block, so the next whole block would belong at buf
  // + 24, which is not aligned; from 6 with 4-byte blocks it would be buf + 2. Those cases must
  // keep to the window.
  for (const Case& c :
       {Case{512, 4, 0, 8192, true}, Case{4, 16, 0, 65536, true}, Case{4, 16, 0, 1000, true},
        Case{512, 4, 1000, 6000, false}, Case{4, 16, 6, 1000, false}}) {
    SCOPED_TRACE(::testing::Message() << "block=" << c.block << " start=" << c.start);
    auto blocks = adopt(new FakeBlockStream(c.block, 100000));
    auto s = MakeReadAheadStream(nullptr, blocks.get(), c.window, c.start, 0);
    alignas(4096) static uint8_t buf[65536];
    std::vector<uint8_t> out;
    for (uint32_t n; (n = s->ReadSome(buf, c.chunk)) > 0;)
      out.insert(out.end(), buf, buf + n);
    EXPECT_EQ(out, Slice(c.start, 100000 - c.start));
    EXPECT_FALSE(s->HasError());
    EXPECT_EQ(blocks->last_alignment, 0u);
    // Through the window alone it takes one read a window.
    const int windows = static_cast<int>(100000 / (c.block * c.window));
    if (c.direct)
      EXPECT_LT(blocks->read_calls, windows / 2);
    else
      EXPECT_GE(blocks->read_calls, windows);
  }
  auto source = MakeFakeSource();
  // Claims 100000 bytes but gives 6000. Two windows of 2048 fit; the third would reach 6144, so
  // its 1904 bytes are withheld.
  auto shorter = adopt(new FakeBlockStream(512, 100000, 6000));
  auto s = MakeReadAheadStream(source.get(), shorter.get(), 4, 0, 0);
  alignas(4096) static uint8_t buf[8192];
  EXPECT_EQ(s->ReadSome(buf, sizeof buf), 4096u);  // the windows that came whole
  EXPECT_TRUE(s->HasError());
  EXPECT_EQ(source->Codes(), (std::vector<int32_t>{kMsgNotEnoughData}));
}

TEST(ReadAheadStream, SkipPastTheWindowSkipsBlocksAndSkipToTheEndCloses) {
  auto source = MakeFakeSource();
  auto blocks = adopt(new FakeBlockStream(512, 10000));
  auto s = MakeReadAheadStream(source.get(), blocks.get(), 2, 100, 0);
  std::vector<uint8_t> out(10);
  ASSERT_TRUE(s->Read(out.data(), 10));
  // Lands on byte 3110 of the block stream, 38 bytes into block 6 and well past the first window,
  // which ends at 1024.
  ASSERT_TRUE(s->Skip(3000));
  ASSERT_TRUE(s->Read(out.data(), 10));
  EXPECT_EQ(out, Slice(100 + 3010, 10));
  const int resets = blocks->resets;
  ASSERT_TRUE(s->Skip(static_cast<uint32_t>(s->GetLength() - s->GetPosition())));
  EXPECT_TRUE(s->IsEOF());
  EXPECT_EQ(blocks->resets, resets + 1);  // closed: window freed, block stream rewound
  EXPECT_TRUE(source->Reports().empty());
}

TEST(ReadAheadStream, OverLongRequestsFailReadSilentlyAndSkipWithNotice) {
  auto source = MakeFakeSource();
  auto blocks = adopt(new FakeBlockStream(512, 1000));
  auto s = MakeReadAheadStream(source.get(), blocks.get(), 4, 0, 0);
  std::vector<uint8_t> out(1001);
  EXPECT_FALSE(s->Read(out.data(), 1001));
  EXPECT_TRUE(source->Reports().empty());
  EXPECT_FALSE(s->Skip(1001));
  EXPECT_EQ(source->Codes(Operation::Stream), (std::vector<int32_t>{kMsgPastLength}));
  EXPECT_TRUE(s->Read(out.data(), 1000));
}

TEST(ReadAheadStream, ResetReadsTheSameBytesAgainAndTheEndStaysTheEnd) {
  auto blocks = adopt(new FakeBlockStream(512, 5000));
  auto s = MakeReadAheadStream(nullptr, blocks.get(), 3, 700, 3000);
  const auto first = ReadAll(s.get(), 999);
  std::vector<uint8_t> out(10);
  EXPECT_EQ(s->ReadSome(out.data(), 10), 0u);
  EXPECT_EQ(s->ReadAvailable(out.data(), 10), 0u);
  EXPECT_EQ(s->GetPosition(), 3000u);
  // Reset goes back to the start of the range at 700, not to the first block. The second pass uses
  // another chunk size.
  ASSERT_TRUE(s->Reset());
  EXPECT_EQ(ReadAll(s.get(), 333), first);
  EXPECT_EQ(first, Slice(700, 3000));
}

TEST(ReadAheadStream, FailingBlockStreamSetsTheErrorUntilReset) {
  auto source = MakeFakeSource();
  auto blocks = adopt(new FakeBlockStream(512, 10000));
  blocks->FailOnRead(2);
  auto s = MakeReadAheadStream(source.get(), blocks.get(), 2, 0, 0);
  std::vector<uint8_t> out(5000);
  // The first window of 1024 bytes came whole and is handed out as a short count; the failure
  // shows in HasError, not as a return of 0. IsEOF turns true as well, so a loop that waits for
  // the end stops.
  EXPECT_EQ(s->ReadSome(out.data(), 5000), 1024u);
  EXPECT_TRUE(s->HasError());
  EXPECT_TRUE(s->IsEOF());
  EXPECT_FALSE(s->Read(out.data(), 1));
  EXPECT_TRUE(source->Reports().empty());  // a failing block stream reports for itself
  ASSERT_TRUE(s->Reset());
  EXPECT_FALSE(s->HasError());
  EXPECT_EQ(ReadAll(s.get(), 4096), Slice(0, 10000));
}

TEST(ReadAheadStream, ShortDeliveryReportsNotEnoughData) {
  auto source = MakeFakeSource();
  auto blocks = adopt(new FakeBlockStream(512, 10000, 1500));
  auto s = MakeReadAheadStream(source.get(), blocks.get(), 2, 0, 0);
  std::vector<uint8_t> out(5000);
  // The second window gets 476 of its 1024 bytes and is dropped. The block stream merely ran dry,
  // so the notice is given on its behalf.
  EXPECT_EQ(s->ReadSome(out.data(), 5000), 1024u);
  EXPECT_TRUE(s->HasError());
  EXPECT_EQ(source->Codes(Operation::FileStream), (std::vector<int32_t>{kMsgNotEnoughData}));
}

TEST(ReadAheadStream, RefusesWhatItCannotRead) {
  auto zero_blocks = adopt(new FakeBlockStream(0, 100));
  auto blocks = adopt(new FakeBlockStream(512, 100));
  EXPECT_FALSE(MakeReadAheadStream(nullptr, nullptr, 16, 0, 0));
  EXPECT_FALSE(MakeReadAheadStream(nullptr, zero_blocks.get(), 16, 0, 0));
  EXPECT_FALSE(MakeReadAheadStream(nullptr, blocks.get(), 0, 0, 0));
  // This window would be 2^30 blocks of 512 bytes, 512 GiB, which no 32-bit byte count holds.
  EXPECT_FALSE(MakeReadAheadStream(nullptr, blocks.get(), 0x40000000, 0, 0));
}

}  // namespace
}  // namespace zelk
