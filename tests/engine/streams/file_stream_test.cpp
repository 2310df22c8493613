/*
 * Exercises block streams over real files in a scratch directory, both bare and wrapped in a
 * read-ahead window. Typically a test creates a file, opens it through a fixture whose fake source
 * collects the notices, reads or skips, then compares the bytes, the stream's state and the codes.
 * Expectations follow the block size or the volume's direct I/O alignment, so the tests hold with
 * and without unbuffered reads. A wrapping moves the position of the block stream under it, so
 * order matters where a test uses both.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/string_object.h"
#include "engine/streams/file_stream.h"
#include "engine/streams/read_ahead_stream.h"
#include "platform/clock.h"
#include "platform/direct_file.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using platform::VolumeKind;
using testing::FakeSource;
using testing::MakeFakeSource;
using testing::ReadAll;
using testing::ScratchDir;
using testing::TaggedBytes;

platform::VolumeKind OnFixedDisk(const std::string&) {
  return VolumeKind::Fixed;
}

struct AlignedFree {
  void operator()(uint8_t* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, AlignedFree>;
// Rounds the size up to a multiple of 4096, as aligned_alloc wants a multiple of the alignment:
// 1000 bytes become 4096 and 5000 become 8192. Block reads may bypass the cache, which needs
// memory aligned like this.
AlignedBuffer Aligned(size_t bytes) {
  return AlignedBuffer(
      static_cast<uint8_t*>(std::aligned_alloc(4096, (bytes + 4095) / 4096 * 4096)));
}

struct FileFixture {
  Ref<FakeSource> source = MakeFakeSource();
  ScratchDir dir;

  Ref<IBlockStream> Open(const std::string& file, VolumeProbe probe = OnFixedDisk) {
    return MakeFileStream(source.get(), MakeString(file).get(), probe);
  }
  // The wrapping the manager gives a file: a window of at least 64 KiB.
  Ref<IDataStream> Wrap(IBlockStream* blocks, uint64_t start = 0, uint64_t length = 0) {
    // With 512-byte blocks this gives 128 blocks and with 4096-byte blocks 16, both 64 KiB. The
    // floor of 10 takes over for blocks above 6553 bytes: 8192 would give 8, so the window becomes
    // 10 blocks or 80 KiB.
    const uint32_t window = std::max<uint32_t>(65536 / blocks->GetBlockSize(), 10);
    return MakeReadAheadStream(source.get(), blocks, window, start, length);
  }
};

TEST(FileStream, ReadsTheWholeFileThroughTheWindow) {
  FileFixture f;
  const auto bytes = TaggedBytes(3, 300001);
  const std::string file = f.dir.Write("track.raw", bytes);
  auto blocks = f.Open(file);
  const uint32_t alignment = platform::DirectIoAlignment(file);
  EXPECT_EQ(blocks->GetBlockSize(), alignment ? alignment : 512);
  EXPECT_EQ(blocks->GetLength(), bytes.size());
  auto s = f.Wrap(blocks.get());
  EXPECT_EQ(ReadAll(s.get(), 7777), bytes);
  // Unbuffered reads where the volume takes them; otherwise the notice.
  EXPECT_EQ(f.source->Codes(),
            alignment ? std::vector<int32_t>{} : std::vector<int32_t>{kMsgNotLowLevel});
}

TEST(FileStream, LastBlockIsPartialAndSkipsStopAtTheEnd) {
  FileFixture f;
  const std::string file = f.dir.Write("small", TaggedBytes(1, 1000));
  auto blocks = f.Open(file);
  const uint32_t bs = blocks->GetBlockSize();
  const uint64_t count = (1000 + bs - 1) / bs;
  EXPECT_EQ(blocks->GetBlockCount(), count);
  auto buf = Aligned(count * bs);
  EXPECT_EQ(blocks->ReadBlocks(buf.get(), count), 1000u);
  EXPECT_TRUE(blocks->IsEOF());
  EXPECT_EQ(std::vector<uint8_t>(buf.get(), buf.get() + 1000), TaggedBytes(1, 1000));
  f.source->Clear();

  ASSERT_TRUE(blocks->Reset());
  EXPECT_FALSE(blocks->SkipBlocks(count + 1));
  EXPECT_FALSE(blocks->SkipBlocks(count));  // count blocks pass 1000 bytes
  // In bytes this distance does not fit in 64 bits; it has to be refused like the others, not wrap
  // round to a position inside the file.
  EXPECT_FALSE(blocks->SkipBlocks(UINT64_MAX / 2));
  // The refusals left the position at the start, so skipping the whole blocks still works: one
  // block of 512, or none at all with 4096. It adds no fourth notice.
  EXPECT_TRUE(blocks->SkipBlocks(1000 / bs));
  EXPECT_EQ(f.source->Codes(Operation::Stream),
            (std::vector<int32_t>{kMsgPastLength, kMsgPastLength, kMsgPastLength}));
}

TEST(FileStream, MissingFileReportsTheSystemError) {
  FileFixture f;
  auto blocks = f.Open(f.dir.File("absent.wav"));
  // A failed open still hands back a stream, one already in the error state, so callers must look
  // at HasError and not just at the pointer. Null is the answer to a missing name, as the last
  // check shows.
  ASSERT_TRUE(blocks);
  EXPECT_TRUE(blocks->HasError());
  EXPECT_FALSE(blocks->Test());
  uint8_t b[512];
  EXPECT_EQ(blocks->ReadBlocks(b, 1), 0u);
  const auto* r = f.source->Find(kMsgFileIo);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->op, Operation::FileStream);
  EXPECT_EQ(r->phase, Phase::Failed);
  EXPECT_EQ(r->params.at("LASTERROR"), ENOENT);
  EXPECT_EQ(r->params.at("%_LASTERROR%"), ENOENT);
  EXPECT_FALSE(MakeFileStream(f.source.get(), nullptr));
}

// File names are bytes: one written by an older player in a single-byte code
// page is not UTF-8, and must still open.
TEST(FileStream, FileNameThatIsNotUtf8Opens) {
  FileFixture f;
  const auto bytes = TaggedBytes(4, 3000);
  const std::string file = f.dir.Write("M\xFCller - Caf\xE9.wav", bytes);
  auto blocks = f.Open(file);
  ASSERT_TRUE(blocks);
  EXPECT_FALSE(blocks->HasError());
  EXPECT_EQ(ReadAll(f.Wrap(blocks.get()).get(), 1000), bytes);
  EXPECT_EQ(f.source->Find(kMsgFileIo), nullptr);
}

// A playlist entry that names a pipe must not hold the caller until some
// writer turns up; it fails like any file that cannot be read.
TEST(FileStream, PipeIsRefusedWithoutWaiting) {
  FileFixture f;
  const std::string pipe = f.dir.File("pipe.wav");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  Ref<IBlockStream> blocks;
  // The open runs on its own thread so that a blocking open fails the test instead of hanging it.
  // The stream pointer is plain shared data, read here only after the join.
  std::thread opening([&] {
    blocks = f.Open(pipe);
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i)
    usleep(10000);
  // Taken before the rescue below, because an open that returns only after being let go would set
  // the flag too.
  const bool finished = done;
  if (!finished)  // let the blocked open go before failing
    close(open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  opening.join();
  EXPECT_TRUE(finished) << "the open blocked on the pipe";
  ASSERT_TRUE(blocks);
  EXPECT_TRUE(blocks->HasError());
  EXPECT_NE(f.source->Find(kMsgFileIo), nullptr);
}

TEST(FileStream, TellsWhereTheFileLies) {
  struct Case {
    VolumeKind kind;
    std::vector<int32_t> codes;
  };
  const Case cases[] = {
      {VolumeKind::Fixed, {}},
      {VolumeKind::Removable, {kMsgOnRemovable}},
      {VolumeKind::Network, {kMsgOnNetwork}},
      {VolumeKind::CdRom, {kMsgOnCdRom}},
      {VolumeKind::Unknown, {kMsgNotLowLevel, kMsgOnUnknownMedium}},
  };
  ScratchDir dir;
  const std::string file = dir.Write("a", TaggedBytes(1, 10));
  const bool direct = platform::DirectIoAlignment(file) != 0;
  // Static storage lets the probe lambda read the current case without capturing anything.
  static VolumeKind kind;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    kind = c.kind;
    FileFixture f;
    auto blocks = f.Open(file, [](const std::string&) { return kind; });
    std::vector<int32_t> expected = c.codes;
    // On a volume without unbuffered reads the low-level notice comes first for the other kinds
    // too, so Removable expects it followed by its own. Unknown has it in the table already,
    // whatever the alignment.
    if (!direct && c.kind != VolumeKind::Unknown)
      expected.insert(expected.begin(), kMsgNotLowLevel);
    EXPECT_EQ(f.source->Codes(Operation::FileStream), expected);
    EXPECT_FALSE(blocks->HasError());
  }
}

TEST(FileStream, VolumeOfALocalFileIsKnownAndOfAMissingOneUnknown) {
  ScratchDir dir;
  const std::string file = dir.Write("a", TaggedBytes(1, 10));
  const VolumeKind kind = platform::QueryVolumeKind(file);
  EXPECT_TRUE(kind == VolumeKind::Fixed || kind == VolumeKind::Removable) << static_cast<int>(kind);
  EXPECT_EQ(platform::QueryVolumeKind(dir.File("missing/x")), VolumeKind::Unknown);
}

// A read the volume refuses unbuffered (here for an offset and length out of
// alignment) is done through the cache instead, and the file stays usable.
TEST(FileStream, RefusedUnbufferedReadFallsBackToBufferedReads) {
  ScratchDir dir;
  const auto bytes = TaggedBytes(1, 10000);
  const std::string file = dir.Write("f", bytes);
  platform::DirectFile direct;
  ASSERT_EQ(direct.Open(file, true), 0);
  if (!direct.direct())
    GTEST_SKIP() << "this volume reads through the cache anyway";
  auto buf = Aligned(8192);
  size_t got = 0;
  // The arguments are length, then offset: 1000 bytes from position 7. The call itself must
  // succeed; the fallback shows in direct() turning false.
  ASSERT_EQ(direct.ReadAt(buf.get(), 1000, 7, &got), 0);
  EXPECT_FALSE(direct.direct());
  EXPECT_EQ(std::vector<uint8_t>(buf.get(), buf.get() + got),
            std::vector<uint8_t>(bytes.begin() + 7, bytes.begin() + 1007));
  // A read across the end succeeds with a short count: from 9000 there are 1000 of the 10000 bytes
  // left.
  ASSERT_EQ(direct.ReadAt(buf.get(), 8192, 9000, &got), 0);
  EXPECT_EQ(got, 1000u);
}

TEST(FileStream, SlowReadIsReportedWithItsLength) {
  struct Case {
    uint64_t ms;
    int32_t seconds;  // 0: no notice
  };
  // 2999 ms stays silent and 4000 ms does not, so the limit lies between them.
  for (const Case c : {Case{2999, 0}, Case{4000, 4}, Case{125000, 125}}) {
    FileFixture f;
    const std::string file = f.dir.Write("slow", TaggedBytes(1, 5000));
    auto blocks = f.Open(file);
    const uint32_t bs = blocks->GetBlockSize();
    platform::FakeClock clock;
    platform::ScopedClock scoped(clock);
    clock.SetAutoAdvance(c.ms);
    auto buf = Aligned(2 * bs);
    EXPECT_GT(blocks->ReadBlocks(buf.get(), 2), 0u);
    const auto* r = f.source->Find(kMsgSlowRead);
    if (c.seconds == 0) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->phase, Phase::Progress);
    EXPECT_EQ(r->params.at("SECONDS"), c.seconds);
    // The length is what the file can give: with 512-byte blocks 1024, with 4096-byte blocks 5000
    // rather than 8192.
    EXPECT_EQ(r->params.at("LENGTH"), static_cast<int32_t>(std::min<uint32_t>(2 * bs, 5000)));
  }
}

// Sizes and positions are 64-bit: the tail of a sparse file past 4 GiB reads
// back what was written there, reached by a start offset or by skipping.
TEST(FileStream, SparseFilePastFourGibReadsCorrectlyAtItsTail) {
  FileFixture f;
  const std::string file = f.dir.File("big.raw");
  // 5 GiB is 5368709120, above the 4294967296 where a 32-bit position wraps. Writing there leaves
  // a hole before it that reads as zeros.
  const uint64_t hole = 5ull << 30;
  const auto tail = TaggedBytes(9, 4321);
  {
    const int fd = open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(hole)),
              static_cast<ssize_t>(tail.size()));
    close(fd);
  }
  auto blocks = f.Open(file);
  EXPECT_EQ(blocks->GetLength(), hole + tail.size());

  auto by_start = f.Wrap(blocks.get(), hole - 100, 0);
  std::vector<uint8_t> expected(100, 0);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadAll(by_start.get(), 1000), expected);
  // Both wrappings drive the same block stream, so the first is let go before the second starts
  // from the beginning.
  by_start.reset();

  auto by_skip = f.Wrap(blocks.get());
  // Skip takes a 32-bit count, so the distance goes in two steps: 4294967295, then 1073741825.
  for (uint64_t left = hole; left > 0;) {
    const auto step = static_cast<uint32_t>(std::min<uint64_t>(left, 0xFFFFFFFFu));
    ASSERT_TRUE(by_skip->Skip(step));
    left -= step;
  }
  EXPECT_EQ(by_skip->GetPosition(), hole);
  EXPECT_EQ(ReadAll(by_skip.get(), 999), tail);
  EXPECT_TRUE(f.source->Find(kMsgFileIo) == nullptr);
}

TEST(FileStream, FileThatShrinksWhileReadFailsWithNotEnoughData) {
  FileFixture f;
  const auto bytes = TaggedBytes(2, 400000);
  const std::string file = f.dir.Write("shrinks", bytes);
  auto blocks = f.Open(file);
  auto s = f.Wrap(blocks.get());
  std::vector<uint8_t> head(1000);
  ASSERT_TRUE(s->Read(head.data(), 1000));
  ASSERT_EQ(truncate(file.c_str(), 150000), 0);
  const auto rest = ReadAll(s.get(), 10000);
  EXPECT_TRUE(s->HasError());
  // With a 64 KiB window, two windows (131072 bytes) come whole and the third is cut at 150000.
  // Bytes of the short window are not handed out, hence fewer than 150000 in total.
  EXPECT_LT(1000 + rest.size(), 150000u);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), bytes.begin() + 1000));
  EXPECT_EQ(f.source->Codes(Operation::FileStream).back(), kMsgNotEnoughData);
}

TEST(FileStream, FileThatVanishesBeforeItIsReadFailsWithTheSystemError) {
  FileFixture f;
  const std::string file = f.dir.Write("vanishes", TaggedBytes(2, 5000));
  auto blocks = f.Open(file);
  auto s = f.Wrap(blocks.get());
  // An open descriptor would survive the unlink. ENOENT below therefore shows that the name is
  // looked up again when reading starts, not just when the stream is made.
  ASSERT_EQ(unlink(file.c_str()), 0);
  std::vector<uint8_t> buf(100);
  EXPECT_EQ(s->ReadSome(buf.data(), 100), 0u);
  EXPECT_TRUE(s->HasError());
  const auto* r = f.source->Find(kMsgFileIo);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->params.at("LASTERROR"), ENOENT);
}

// A file removed once every byte of it was read takes nothing from the
// stream: asking again at the end finds the end, not the missing file.
TEST(FileStream, FileRemovedAfterItsLastReadStaysRead) {
  FileFixture f;
  const std::string file = f.dir.Write("read", TaggedBytes(4, 3000));
  auto blocks = f.Open(file);
  const uint32_t bs = blocks->GetBlockSize();
  const uint64_t count = blocks->GetBlockCount();
  auto buf = Aligned((count + 1) * bs);
  ASSERT_EQ(blocks->ReadBlocks(buf.get(), count), 3000u);
  f.source->Clear();
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(blocks->ReadBlocks(buf.get(), 1), 0u);
  EXPECT_TRUE(blocks->SkipBlocks(0));
  EXPECT_TRUE(blocks->IsEOF());
  EXPECT_FALSE(blocks->HasError());
  EXPECT_TRUE(f.source->Codes().empty());
  // A new pass needs the file again, and says that it is gone.
  ASSERT_TRUE(blocks->Reset());
  EXPECT_EQ(blocks->ReadBlocks(buf.get(), 1), 0u);
  EXPECT_TRUE(blocks->HasError());
  EXPECT_NE(f.source->Find(kMsgFileIo), nullptr);
}

}  // namespace
}  // namespace zelk
