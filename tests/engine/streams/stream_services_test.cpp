/*
 * Covers copying a stream into a cache file and handing back a stream over the bytes just written,
 * along with deleting that file and opening ranges of files and block streams. The earlier tests
 * call the services directly, mostly through a fixture with its own directory, name and fake
 * source; the last two go through the manager and its own temporary file. Successive cachings
 * append to one file, so a cached stream is tied to its own offset and length. The manager tests
 * depend on order: tear down, set TMPDIR, create, release references, tear down again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>
#include <vector>

#include "engine/core/manager.h"
#include "engine/core/string_object.h"
#include "engine/streams/memory_stream.h"
#include "engine/streams/stream_services.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

// Declared by hand: with C linkage a signature that differs from the definition would still link,
// so keep the two in step.
extern "C" bool ZELK_CreateManager(int32_t id, void** out);
extern "C" void ZELK_Cleanup();

namespace zelk {
namespace {

using testing::FakeBlockStream;
using testing::FakeSource;
using testing::MakeFakeSource;
using testing::ScratchDir;
using testing::ScriptedStream;
using testing::TaggedBytes;

std::vector<uint8_t> ReadAll(IDataStream* s) {
  std::vector<uint8_t> out(s->GetLength());
  EXPECT_TRUE(s->Read(out.data(), static_cast<uint32_t>(out.size())));
  return out;
}

std::vector<uint8_t> FileBytes(const std::string& file) {
  std::vector<uint8_t> v(std::filesystem::file_size(file));
  const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_EQ(read(fd, v.data(), v.size()), static_cast<ssize_t>(v.size()));
  close(fd);
  return v;
}

// Members are built in order: file needs dir, and name needs file. The cache file does not exist
// until the first caching, so a test can put something else under its name beforehand.
struct CacheFixture {
  Ref<FakeSource> source = MakeFakeSource();
  ScratchDir dir;
  std::string file = dir.File("ZELKcache");
  Ref<IString> name = MakeString(file);

  Ref<IDataStream> Cache(IDataStream* s, CacheWriteFn write_fn = nullptr) {
    return CacheStreamInFile(source.get(), name.get(), s, write_fn);
  }
};

TEST(StreamServices, TwoCachingsGiveAdjacentRangesOfOneFile) {
  CacheFixture f;
  const auto a = TaggedBytes(1, 100000);
  const auto b = TaggedBytes(2, 70001);
  auto first = f.Cache(MakeMemoryStream(nullptr, a.data(), 100000).get());
  auto second = f.Cache(MakeMemoryStream(nullptr, b.data(), 70001).get());
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  // Read after both cachings are done: the first stream has to stop at byte 100000 though the file
  // now goes on to 170001.
  EXPECT_EQ(ReadAll(first.get()), a);
  EXPECT_EQ(ReadAll(second.get()), b);
  auto both = a;
  both.insert(both.end(), b.begin(), b.end());
  EXPECT_EQ(FileBytes(f.file), both);
  EXPECT_EQ((std::filesystem::status(f.file).permissions() & std::filesystem::perms::all),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto progress = f.source->Progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().second, 0);
  EXPECT_EQ(progress.back().second, 100);
  EXPECT_TRUE(f.source->Reports().empty());
}

TEST(StreamServices, EmptyStreamCachesToAnEmptyRange) {
  CacheFixture f;
  auto cached = f.Cache(MakeMemoryStream(nullptr, nullptr, 0).get());
  ASSERT_TRUE(cached);
  // A file range takes length 0 as up to the end, so an empty caching must not be confused with
  // one. Progress shows a single 0 and no 100.
  EXPECT_EQ(cached->GetLength(), 0u);
  EXPECT_TRUE(cached->IsEOF());
  EXPECT_EQ(f.source->Progress(),
            (std::vector<std::pair<ProgressKind, int32_t>>{{ProgressKind::Caching, 0}}));
}

TEST(StreamServices, AbortAfterTheFirstChunkReturnsNull) {
  CacheFixture f;
  const auto a = TaggedBytes(1, 200000);
  f.source->AbortAfter(0);
  EXPECT_FALSE(f.Cache(MakeMemoryStream(nullptr, a.data(), 200000).get()));
  EXPECT_EQ(f.source->Codes(Operation::Write), (std::vector<int32_t>{kMsgUserAborted}));
  // One chunk of 65535 bytes reached the file before the abort took effect. Those bytes stay; just
  // the stream is withheld.
  EXPECT_EQ(std::filesystem::file_size(f.file), 0xFFFFu);
}

// A stream that fails or ends before its length is never handed back as a
// stream over bytes that were not written.
TEST(StreamServices, ShortOrFailedCopyReturnsNull) {
  for (auto after :
       {ScriptedStream::After::kFail, ScriptedStream::After::kEnd, ScriptedStream::After::kStall}) {
    CacheFixture f;
    // Declares 150000 bytes and gives 100000. The three variants differ in how it behaves after
    // that, and each leads to null and one notice.
    auto s = adopt(new ScriptedStream(1, 100000, 150000, after));
    EXPECT_FALSE(f.Cache(s.get()));
    EXPECT_EQ(f.source->Codes(), (std::vector<int32_t>{kMsgNotEnoughData}));
  }
}

// The write hook has no parameter for state, so the count lives here; each case sets it anew
// before caching.
std::atomic<int> g_writes_allowed{0};
// The disk fills up: a few writes go through, the next one writes half its
// bytes, and every one after fails.
ssize_t WriteUntilFull(int fd, const void* buf, size_t n) {
  // With 2 allowed, successive calls see 2, 1, 0 and -1: two full writes, a half write, then
  // ENOSPC. With 0 the half write comes first.
  const int left = g_writes_allowed--;
  if (left > 0)
    return write(fd, buf, n);
  // A short write is no error by itself: the writer has to go on with the rest and meets ENOSPC
  // there.
  if (left == 0)
    return write(fd, buf, n / 2);
  errno = ENOSPC;
  return -1;
}

TEST(StreamServices, FullDiskReportsTheSystemErrorAndReturnsNull) {
  for (int allowed : {0, 2}) {
    CacheFixture f;
    g_writes_allowed = allowed;
    const auto a = TaggedBytes(1, 300000);
    EXPECT_FALSE(f.Cache(MakeMemoryStream(nullptr, a.data(), 300000).get(), WriteUntilFull));
    const auto reports = f.source->Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].code, kMsgFileIo);
    EXPECT_EQ(reports[0].op, Operation::Trace);
    EXPECT_EQ(reports[0].phase, Phase::Failed);
    EXPECT_EQ(reports[0].params.at("LASTERROR"), ENOSPC);
  }
}

TEST(StreamServices, CacheFileIsNeverReachedThroughALink) {
  CacheFixture f;
  const std::string victim = f.dir.Write("victim", TaggedBytes(5, 10));
  ASSERT_EQ(symlink(victim.c_str(), f.file.c_str()), 0);
  const auto a = TaggedBytes(1, 1000);
  EXPECT_FALSE(f.Cache(MakeMemoryStream(nullptr, a.data(), 1000).get()));
  // ELOOP is what open gives for a link when told not to follow it. The victim must keep its 10
  // bytes.
  EXPECT_EQ(f.source->Find(kMsgFileIo)->params.at("LASTERROR"), ELOOP);
  EXPECT_EQ(FileBytes(victim), TaggedBytes(5, 10));
}

// Once the file is gone its name can be taken by someone else. Something
// that is not a plain file of ours there fails the caching at once: a pipe
// without a reader would otherwise block the open for good, and a planted
// file would hand our audio to its owner and theirs back to the recorder.
TEST(StreamServices, CacheFileThatIsNotOursIsRefused) {
  CacheFixture f;
  const auto a = TaggedBytes(1, 1000);
  ASSERT_EQ(mkfifo(f.file.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  Ref<IDataStream> cached;
  // Opening a pipe for writing can wait for a reader. Running the caching on a second thread
  // bounds that wait to about two seconds, and the result is read after the join.
  std::thread caching([&] {
    cached = f.Cache(MakeMemoryStream(nullptr, a.data(), 1000).get());
    done = true;
  });
  for (int i = 0; i < 200 && !done; ++i)
    usleep(10000);
  // Taken before the rescue, which would let a blocked open finish and set the flag.
  const bool finished = done;
  if (!finished)  // let the blocked open go before failing
    close(open(f.file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  caching.join();
  EXPECT_TRUE(finished) << "the open blocked on the pipe";
  EXPECT_FALSE(cached);
  EXPECT_NE(f.source->Find(kMsgFileIo), nullptr);

  if (geteuid() != 0)
    return;  // planting a file of another user needs root
  // Root may write to anyone's file, so EPERM here comes from a check of the owner and not from
  // file permissions. A second fixture gives an unused name and an empty list of reports.
  CacheFixture g;
  g.dir.Write("ZELKcache", TaggedBytes(5, 10));
  ASSERT_EQ(chown(g.file.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(g.Cache(MakeMemoryStream(nullptr, a.data(), 1000).get()));
  EXPECT_EQ(g.source->Find(kMsgFileIo)->params.at("LASTERROR"), EPERM);
  EXPECT_EQ(FileBytes(g.file), TaggedBytes(5, 10));
}

TEST(StreamServices, MissingNameOrStreamGivesNull) {
  CacheFixture f;
  const auto a = TaggedBytes(1, 10);
  auto s = MakeMemoryStream(nullptr, a.data(), 10);
  EXPECT_FALSE(CacheStreamInFile(f.source.get(), nullptr, s.get()));
  EXPECT_FALSE(f.Cache(nullptr));
  EXPECT_FALSE(DeleteTemporaryFile(f.source.get(), nullptr));
  // A missing argument is answered by the return value alone; nothing is reported.
  EXPECT_TRUE(f.source->Reports().empty());
}

TEST(StreamServices, DeleteReportsWhatTheSystemRefused) {
  CacheFixture f;
  const auto a = TaggedBytes(1, 10);
  ASSERT_TRUE(f.Cache(MakeMemoryStream(nullptr, a.data(), 10).get()));
  EXPECT_TRUE(DeleteTemporaryFile(f.source.get(), f.name.get()));
  EXPECT_FALSE(std::filesystem::exists(f.file));
  EXPECT_FALSE(DeleteTemporaryFile(f.source.get(), f.name.get()));
  const auto* r = f.source->Find(kMsgFileIo);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->op, Operation::Trace);
  EXPECT_EQ(r->params.at("LASTERROR"), ENOENT);
  // A deleted cache file is made afresh by the next caching.
  EXPECT_TRUE(f.Cache(MakeMemoryStream(nullptr, a.data(), 10).get()));
}

TEST(StreamServices, FileRangeOfLengthZeroReachesTheEnd) {
  Ref<FakeSource> source = MakeFakeSource();
  ScratchDir dir;
  const auto bytes = TaggedBytes(4, 9000);
  auto s = OpenFileRange(source.get(), MakeString(dir.Write("f", bytes)).get(), 1234, 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(s.get()), std::vector<uint8_t>(bytes.begin() + 1234, bytes.end()));
}

TEST(StreamServices, BlockStreamIsReadSixteenBlocksAtATime) {
  auto blocks = adopt(new FakeBlockStream(100, 10000));
  auto s = OpenBlockStream(nullptr, blocks.get());
  ASSERT_TRUE(s);
  EXPECT_EQ(ReadAll(s.get()), TaggedBytes(1, 10000));
  EXPECT_EQ(blocks->read_calls, 7);  // 6 windows of 1600 bytes, then 400
  EXPECT_FALSE(OpenBlockStream(nullptr, nullptr));
}

// The manager's slots, end to end: its own temporary file caches streams,
// every factory answers, and a deleted file is reported with the system's
// error.
TEST(StreamServices, ManagerCachesInItsTemporaryFile) {
  ScratchDir dir;
  // A manager left from another test could hold a temporary name made under the old TMPDIR, so it
  // is torn down before the variable changes.
  ZELK_Cleanup();
  const char* old_tmpdir = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer from getenv. Afterwards the pointer is just
  // compared with null, which tells an unset variable from an empty one.
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  {
    Ref<IManager> m;
    ASSERT_TRUE(ZELK_CreateManager(kIdManager, m.put_void()));
    Ref<IString> name = adopt(m->GetTempFileName());
    ASSERT_TRUE(name);
    EXPECT_EQ(CurrentManager()->OwnTempFile(), name->GetText());

    const auto a = TaggedBytes(1, 5000);
    auto memory = adopt(m->CreateMemoryStream(a.data(), 5000));
    auto first = adopt(m->CacheStreamToTempFile(memory.get()));
    auto zeros = adopt(m->CreateZeroFillStream(3000));
    auto second = adopt(m->CacheStreamToTempFile(zeros.get()));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(ReadAll(first.get()), a);
    EXPECT_EQ(ReadAll(second.get()), std::vector<uint8_t>(3000, 0));
    // The file holds 5000 bytes of the first caching and 3000 zeros, so 4000 remain from offset
    // 4000.
    auto tail = adopt(m->CreateFileStream(name.get(), 4000, 0));
    EXPECT_EQ(tail->GetLength(), 4000u);
    EXPECT_FALSE(adopt(m->CreateBackupOnErrorStream(nullptr, zeros.get())));
    EXPECT_FALSE(adopt(m->CreateReadAheadStream(nullptr)));

    // Without a name, caching and deleting fail and the file stays. Putting the name back lets the
    // delete below reach it.
    m->SetTempFileName(nullptr);
    EXPECT_FALSE(adopt(m->GetTempFileName()));
    EXPECT_FALSE(adopt(m->CacheStreamToTempFile(memory.get())));
    EXPECT_FALSE(m->DeleteTempFile());
    m->SetTempFileName(name.get());

    EXPECT_TRUE(m->DeleteTempFile());
    EXPECT_FALSE(std::filesystem::exists(name->GetText()));
    EXPECT_EQ(CurrentManager()->OwnTempFile(), "");
    // The manager still has the name after the delete, so this attempt goes to the system and
    // leaves ENOENT as its last error.
    EXPECT_FALSE(m->DeleteTempFile());
    EXPECT_EQ(m->GetLastErrorCode(nullptr), kMsgFileIo);
    Ref<IValueBag> params = adopt(m->GetLastErrorParams(nullptr));
    int32_t err = 0;
    ASSERT_TRUE(params && params->GetInt(MakeString("LASTERROR").get(), &err));
    EXPECT_EQ(err, ENOENT);
  }
  ZELK_Cleanup();
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// A run writes a disc from its cache and deletes the file; the next write of
// the run caches under the same name again and is stopped. The file it made
// goes with the manager all the same.
TEST(StreamServices, ACacheMadeAgainAfterTheDeleteGoesAtTeardown) {
  ScratchDir dir;
  ZELK_Cleanup();
  const char* old_tmpdir = std::getenv("TMPDIR");
  const std::string saved = old_tmpdir ? old_tmpdir : "";
  setenv("TMPDIR", dir.path().c_str(), 1);
  const auto FilesInTempDir = [&] {
    const auto entries = std::filesystem::directory_iterator(dir.path());
    return static_cast<size_t>(std::distance(begin(entries), end(entries)));
  };
  {
    Ref<IManager> m;
    ASSERT_TRUE(ZELK_CreateManager(kIdManager, m.put_void()));
    auto zeros = adopt(m->CreateZeroFillStream(3000));
    ASSERT_TRUE(adopt(m->CacheStreamToTempFile(zeros.get())));
    ASSERT_TRUE(m->DeleteTempFile());
    ASSERT_EQ(FilesInTempDir(), 0u);
    // The same zero stream is cached twice; getting 3000 bytes again shows that it was read from
    // its start the second time.
    auto again = adopt(m->CacheStreamToTempFile(zeros.get()));
    ASSERT_TRUE(again);
    EXPECT_EQ(ReadAll(again.get()), std::vector<uint8_t>(3000, 0));
    EXPECT_EQ(FilesInTempDir(), 1u);
  }
  // The scope above has ended, so the references to the manager and its streams are released
  // before teardown.
  ZELK_Cleanup();
  EXPECT_EQ(FilesInTempDir(), 0u);
  if (old_tmpdir)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zelk
