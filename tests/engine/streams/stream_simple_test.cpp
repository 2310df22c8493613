/*
 * Checks three data streams through their shared read, skip and position calls: one over a
 * caller's memory, one that yields zeros, and one that serves a primary stream and continues from
 * a backup when the primary fails or ends early. A FakeSource records the messages, so silence is
 * tested as well as the notices. Scripted primaries yield bytes that encode their own offset, so a
 * lost or shifted word shows up in a plain comparison. The backup cases share one fixture, whose
 * two streams have to advance together.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/streams/backup_on_error_stream.h"
#include "engine/streams/memory_stream.h"
#include "engine/streams/zero_fill_stream.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using testing::FakeSource;
using testing::MakeFakeSource;
using testing::ScriptedStream;
using testing::TaggedBytes;

TEST(MemoryStream, ReadsSkipsAndFailsSilentlyPastTheEnd) {
  auto source = MakeFakeSource();
  const std::vector<uint8_t> data = TaggedBytes(1, 100);
  auto s = MakeMemoryStream(source.get(), data.data(), 100);
  std::vector<uint8_t> out(100);
  ASSERT_TRUE(s->Read(out.data(), 10));
  ASSERT_TRUE(s->Skip(20));
  // 10 bytes read and 20 skipped leave 70, so 71 is one too many. A refused call must not move the
  // position, or the ReadSome below would not find all 70.
  EXPECT_FALSE(s->Read(out.data() + 10, 71));
  EXPECT_FALSE(s->Skip(71));
  EXPECT_EQ(s->ReadSome(out.data() + 10, 1000), 70u);
  EXPECT_TRUE(s->IsEOF());
  EXPECT_EQ(s->ReadSome(out.data(), 10), 0u);
  EXPECT_EQ(s->GetPosition(), 100u);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + 10, data.begin()));
  EXPECT_TRUE(std::equal(out.begin() + 10, out.begin() + 80, data.begin() + 30));
  EXPECT_TRUE(s->Reset());
  EXPECT_EQ(s->GetPosition(), 0u);
  // Running out of memory data is refused without a message, whereas a zero-fill stream reports
  // each refusal.
  EXPECT_TRUE(source->Reports().empty());
  EXPECT_FALSE(MakeMemoryStream(source.get(), nullptr, 10));
}

TEST(ZeroFillStream, EmptyStreamIsAtItsEndAndRefusesMore) {
  auto source = MakeFakeSource();
  auto s = MakeZeroFillStream(source.get(), 1, 0);
  uint8_t b = 0x55;
  EXPECT_TRUE(s->IsEOF());
  // A request for nothing succeeds even at the end and adds no report: the two codes below belong
  // to the one-byte Read and Skip.
  EXPECT_TRUE(s->Read(&b, 0));
  EXPECT_FALSE(s->Read(&b, 1));
  EXPECT_FALSE(s->Skip(1));
  EXPECT_EQ(b, 0x55);
  EXPECT_EQ(source->Codes(Operation::Stream),
            (std::vector<int32_t>{kMsgPastLength, kMsgPastLength}));
}

TEST(ZeroFillStream, DeliversZerosUpToItsLength) {
  auto source = MakeFakeSource();
  auto s = MakeZeroFillStream(source.get(), 150, 2352);
  EXPECT_EQ(s->GetLength(), 150u * 2352);
  std::vector<uint8_t> out(400000, 0xAA);
  EXPECT_EQ(s->ReadSome(out.data(), 400000), 352800u);
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 352800, [](uint8_t v) { return v == 0; }));
  // The 0xAA fill tells written zeros from untouched bytes; 150 * 2352 = 352800 is the first index
  // past the data.
  EXPECT_EQ(out[352800], 0xAA);
  EXPECT_EQ(s->ReadSome(out.data(), 1), 0u);
  EXPECT_TRUE(source->Reports().empty());
}

TEST(ZeroFillStream, LengthPastFourGibDoesNotWrap) {
  auto s = MakeZeroFillStream(nullptr, 5, 0x80000000u);
  // The product is 10737418240; 32-bit arithmetic would wrap it to 0x80000000.
  EXPECT_EQ(s->GetLength(), 5ull * 0x80000000u);
  EXPECT_TRUE(s->Skip(0xFFFFFFFFu));
  EXPECT_TRUE(s->Skip(0xFFFFFFFFu));
  EXPECT_EQ(s->GetPosition(), 2ull * 0xFFFFFFFFu);
  EXPECT_FALSE(s->IsEOF());
}

// Takes over the reference to p, so callers pass a fresh object and never release it. A
// backup_length of 0 means the length the primary claims, not an empty backup. The stream is
// declared last, so its reference is dropped before those to its inputs.
struct BackupFixture {
  explicit BackupFixture(ScriptedStream* p, uint32_t backup_length = 0) {
    source = MakeFakeSource();
    primary = adopt(p);
    backup = MakeZeroFillStream(
        source.get(), 1, backup_length ? backup_length : static_cast<uint32_t>(p->GetLength()));
    stream = MakeBackupOnErrorStream(source.get(), primary.get(), backup.get());
  }
  Ref<FakeSource> source;
  Ref<ScriptedStream> primary;
  Ref<IDataStream> backup;
  Ref<IDataStream> stream;
};

// Expected content: the primary's first k bytes, then silence.
std::vector<uint8_t> PrimaryThenZeros(uint64_t k, uint64_t length) {
  // Tag 7 has to match the tag given to the scripted primaries, and k must not exceed length, or
  // resize would cut primary bytes.
  std::vector<uint8_t> v = TaggedBytes(7, k);
  v.resize(length, 0);
  return v;
}

TEST(BackupOnErrorStream, HealthyPrimaryServesEveryRead) {
  BackupFixture f(new ScriptedStream(7, 1000, 1000));
  std::vector<uint8_t> out(1000);
  ASSERT_TRUE(f.stream->Read(out.data(), 400));
  ASSERT_TRUE(f.stream->Read(out.data() + 400, 600));
  EXPECT_EQ(out, TaggedBytes(7, 1000));
  // The backup moves along even while the primary serves everything, so that a takeover at any
  // point continues at the same offset.
  EXPECT_EQ(f.backup->GetPosition(), 1000u);
  EXPECT_TRUE(f.stream->IsEOF());
  EXPECT_FALSE(f.stream->Read(out.data(), 1));
  EXPECT_TRUE(f.source->Reports().empty());
}

// Every way a source can go wrong ends in its good bytes followed by silence
// up to the full length, whatever the caller's read size, with notice 42 once.
TEST(BackupOnErrorStream, FailingOrShortPrimaryIsContinuedWithSilence) {
  struct Case {
    ScriptedStream::After after;
    // Bytes the primary delivers before it fails or ends; it claims 1000 in every case.
    uint64_t good;
    uint32_t chunk;
  };
  // ScriptedStream fails only on a read it cannot fill. With 300 good bytes, a chunk of 1000 gets
  // 300 and the error together, while chunks of 100 succeed three times and the fourth gets
  // nothing.
  const Case cases[] = {
      {ScriptedStream::After::kFail, 300, 1000},  // fails inside one ReadSome
      {ScriptedStream::After::kFail, 300, 100},   // fails at the start of a ReadSome
      {ScriptedStream::After::kFail, 0, 64},      // fails at once
      {ScriptedStream::After::kEnd, 555, 1000},   // ends before its length
      {ScriptedStream::After::kEnd, 500, 100},    // ends on a chunk boundary
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "good=" << c.good << " chunk=" << c.chunk);
    BackupFixture f(new ScriptedStream(7, c.good, 1000, c.after));
    std::vector<uint8_t> out(1000, 0xEE);
    uint32_t got = 0;
    while (!f.stream->IsEOF()) {
      const uint32_t n =
          f.stream->ReadSome(out.data() + got, std::min<uint32_t>(c.chunk, 1000 - got));
      // Without this stop, a read that brings nothing before the end would loop forever.
      ASSERT_GT(n, 0u);
      got += n;
    }
    EXPECT_EQ(got, 1000u);
    EXPECT_EQ(out, PrimaryThenZeros(c.good, 1000));
    EXPECT_EQ(f.source->Codes(), (std::vector<int32_t>{kMsgBackupActivated}));
  }
}

TEST(BackupOnErrorStream, ReadAfterFailureComesFromTheBackup) {
  BackupFixture f(new ScriptedStream(7, 300, 1000, ScriptedStream::After::kFail));
  std::vector<uint8_t> out(1000);
  // Exactly 300 bytes fill the request, so the primary has not failed yet; its error first appears
  // inside the next Read, which must still succeed in full.
  ASSERT_TRUE(f.stream->Read(out.data(), 300));
  ASSERT_TRUE(f.stream->Read(out.data() + 300, 700));
  EXPECT_EQ(out, PrimaryThenZeros(300, 1000));
  EXPECT_EQ(f.source->Count(kMsgBackupActivated), 1);
}

TEST(BackupOnErrorStream, NoticeIsGivenOncePerPass) {
  BackupFixture f(new ScriptedStream(7, 10, 100, ScriptedStream::After::kFail));
  std::vector<uint8_t> out(100);
  EXPECT_EQ(f.stream->ReadSome(out.data(), 100), 100u);
  EXPECT_EQ(f.stream->ReadSome(out.data(), 100), 0u);
  EXPECT_EQ(f.source->Count(kMsgBackupActivated), 1);
  // Reset finds the primary failed and announces the next pass at once; that
  // pass then stays quiet.
  f.stream->Reset();
  EXPECT_EQ(f.stream->GetPosition(), 0u);
  EXPECT_EQ(f.stream->ReadSome(out.data(), 100), 100u);
  // The primary is used again after Reset: its 10 bytes lead the second pass too, instead of zeros
  // throughout.
  EXPECT_EQ(out, PrimaryThenZeros(10, 100));
  EXPECT_EQ(f.source->Count(kMsgBackupActivated), 2);
}

// A primary that fails only once its last byte is out (its file removed
// after the last read) is no damage: reads at the end find the end, however
// often they are made, and no notice is given.
TEST(BackupOnErrorStream, PrimaryFailingAfterItsLastByteIsNoDamage) {
  BackupFixture f(new ScriptedStream(7, 1000, 1000, ScriptedStream::After::kFail));
  ASSERT_TRUE(f.stream->Reset());
  std::vector<uint8_t> out(1000);
  ASSERT_TRUE(f.stream->Read(out.data(), 1000));
  // The full read above left the primary without an error. Any further non-empty ReadSome passed
  // on to it would set one, so the stream has to recognise the end by position.
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(f.stream->ReadSome(out.data(), 100), 0u);
    EXPECT_EQ(f.stream->ReadAvailable(out.data(), 100), 0u);
    EXPECT_TRUE(f.stream->Read(out.data(), 0));
    EXPECT_TRUE(f.stream->Skip(0));
  }
  EXPECT_EQ(out, TaggedBytes(7, 1000));
  EXPECT_TRUE(f.stream->IsEOF());
  EXPECT_FALSE(f.stream->HasError());
  EXPECT_TRUE(f.source->Reports().empty());
}

TEST(BackupOnErrorStream, LongerPrimaryIsCutAtItsFirstLength) {
  // Claims 500 bytes but delivers 800: the stream keeps the 500 it was given.
  BackupFixture f(new ScriptedStream(7, 800, 500), 500);
  std::vector<uint8_t> out(1000);
  // The scripted ReadSome is bounded by the 800 bytes it delivers, not by the 500 it claims, so
  // the cut has to come from the stream under test.
  EXPECT_EQ(f.stream->ReadSome(out.data(), 1000), 500u);
  EXPECT_TRUE(f.stream->IsEOF());
  // The exact list also rules out kMsgPastLength, which the backup would report to this same
  // source if it were asked to skip past its 500 bytes.
  EXPECT_EQ(f.source->Codes(), (std::vector<int32_t>{kMsgBackupChopped}));
  EXPECT_FALSE(f.backup->HasError());
}

TEST(BackupOnErrorStream, SkipKeepsBothStreamsInStep) {
  BackupFixture f(new ScriptedStream(7, 1000, 1000));
  std::vector<uint8_t> out(100);
  ASSERT_TRUE(f.stream->Skip(900));
  // 900 + 101 passes the end at 1000. The refusal must leave both streams at 900, which the last
  // 100 bytes and the backup's final position confirm.
  EXPECT_FALSE(f.stream->Skip(101));
  ASSERT_TRUE(f.stream->Read(out.data(), 100));
  const auto all = TaggedBytes(7, 1000);
  EXPECT_TRUE(std::equal(out.begin(), out.end(), all.begin() + 900));
  EXPECT_EQ(f.backup->GetPosition(), 1000u);
  EXPECT_TRUE(f.source->Reports().empty());
}

TEST(BackupOnErrorStream, RefusesMissingStreams) {
  auto zero = MakeZeroFillStream(nullptr, 1, 10);
  // With no message source either, the refusal shows only as an empty result.
  EXPECT_FALSE(MakeBackupOnErrorStream(nullptr, nullptr, zero.get()));
  EXPECT_FALSE(MakeBackupOnErrorStream(nullptr, zero.get(), nullptr));
}

}  // namespace
}  // namespace zelk
