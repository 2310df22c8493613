#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/write/write_buffer.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using testing::FakeSource;
using testing::MakeFakeSource;
using testing::ScriptedStream;
using testing::TaggedByte;

// Turns a hang into a failure: aborts the test program when a step is not
// completed within its time.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) : limit_(limit) {
    thread_ = std::thread([this] {
      std::unique_lock lock(mutex_);
      while (!done_) {
        const auto deadline = kicked_ + limit_;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && !done_ &&
            std::chrono::steady_clock::now() >= kicked_ + limit_) {
          std::fprintf(stderr, "watchdog: %s hung\n", step_.c_str());
          std::abort();
        }
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  void Kick(std::string step) {
    std::lock_guard lock(mutex_);
    kicked_ = std::chrono::steady_clock::now();
    step_ = std::move(step);
    changed_.notify_all();
  }

 private:
  const std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::chrono::steady_clock::time_point kicked_ = std::chrono::steady_clock::now();
  std::string step_ = "start";
  bool done_ = false;
  std::thread thread_;
};

struct StreamPlan {
  uint64_t length;
  bool pad;
  uint32_t max_step;  // 0: the stream hands out whatever is asked
};

// What the writer must receive: each stream's bytes, each padded stream's
// own last partial block completed with zeros, cut to whole blocks.
std::vector<uint8_t> Expected(const std::vector<StreamPlan>& plan, uint32_t block) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < plan.size(); ++i) {
    for (uint64_t j = 0; j < plan[i].length; ++j)
      v.push_back(TaggedByte(uint32_t(i + 1), j));
    if (plan[i].pad)
      v.resize(v.size() + (block - plan[i].length % block) % block, 0);
  }
  v.resize(v.size() / block * block);
  return v;
}

// The writer's loop: take blocks while the buffer is not empty, wait when
// none is there, and give up when the fill has ended and no block can come.
// Half the takes borrow the blocks in the ring instead of copying them out,
// and read them only after a pause, while the fill side runs on.
std::vector<uint8_t> Drain(IBuffer* buffer, uint32_t max_read, std::minstd_rand& rng,
                           uint64_t stop_after = UINT64_MAX) {
  const uint32_t block = buffer->GetBlockSize();
  auto* lender = dynamic_cast<BlockLender*>(buffer);
  EXPECT_TRUE(lender);
  std::vector<uint8_t> out;
  std::vector<uint8_t> dest(uint64_t{max_read} * block);
  while (!buffer->IsEmpty() && out.size() < stop_after) {
    uint32_t n = 0;
    LentBlocks lent;
    if (rng() % 2 == 0 && lender->Lend(&lent)) {
      n = lent.blocks;
      EXPECT_LE(n, max_read);
      if (n > 0) {
        if (rng() % 4 == 0)
          std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
        out.insert(out.end(), lent.data, lent.data + uint64_t{n} * block);
        lender->GiveBack(n);
        if (!lent.more) {
          EXPECT_TRUE(buffer->IsEmpty()) << "lent as the last blocks";
        }
        continue;
      }
    } else {
      EXPECT_TRUE(buffer->Read(dest.data(), &n));
    }
    EXPECT_LE(n, max_read);
    if (n > 0) {
      out.insert(out.end(), dest.begin(), dest.begin() + uint64_t{n} * block);
      if (rng() % 8 == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
      continue;
    }
    if (buffer->IsFillFinished()) {
      if (buffer->GetFilledBlocks() == 0)
        break;
      continue;
    }
    buffer->WaitForDataFor(1000);
  }
  return out;
}

size_t ThreadsInProcess() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// A joined thread leaves the process's task list a moment after the join
// returns; the count is taken once it has settled at `expected`, or after two
// seconds, whichever comes first.
size_t ThreadsInProcessOnceGone(size_t expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  size_t n = ThreadsInProcess();
  while (n > expected && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    n = ThreadsInProcess();
  }
  return n;
}

// The writer does not wait for the fill thread; a test that wants to see how
// the thread ended on its own does.
void AwaitFillEnd(IBuffer* buffer) {
  while (!buffer->IsFillFinished())
    std::this_thread::sleep_for(std::chrono::microseconds(20));
}

TEST(WriteBufferThreads, OutputEqualsTheQueuedStreamsByteForByte) {
  Watchdog dog(std::chrono::seconds(20));
  const uint32_t kBlocks[] = {4, 8, 12, 20, 2352};
  const uint32_t kRings[] = {1, 2, 3, 5, 17};
  const uint32_t kMaxReads[] = {1, 2, 3, 27};
  constexpr int kRuns = 2000;
  for (int seed = 0; seed < kRuns; ++seed) {
    dog.Kick("run " + std::to_string(seed));
    std::minstd_rand rng(seed + 1);
    const uint32_t block = kBlocks[rng() % (seed % 10 == 0 ? 5 : 4)];
    const uint32_t ring = kRings[rng() % 5];
    const uint32_t max_read = kMaxReads[rng() % 4];
    const uint64_t lengths[] = {0,
                                1,
                                block - 1ull,
                                block,
                                block + 1ull,
                                ring * uint64_t{block},
                                3ull * ring * block + block / 2 + 1};
    std::vector<StreamPlan> plan(rng() % 5);
    for (auto& p : plan) {
      p.length = lengths[rng() % 7];
      p.pad = rng() % 2;
      p.max_step = rng() % 3 == 0 ? 0 : 1 + rng() % (2 * block);
    }
    SCOPED_TRACE(::testing::Message() << "seed=" << seed << " block=" << block << " ring=" << ring
                                      << " max_read=" << max_read << " streams=" << plan.size());

    auto source = MakeFakeSource();
    source->KeepReports(false);
    auto buffer = MakeWriteBuffer(source.get(), ring, block, max_read);
    ASSERT_TRUE(buffer);
    for (size_t i = 0; i < plan.size(); ++i) {
      auto s = adopt(new ScriptedStream(uint32_t(i + 1), plan[i].length, plan[i].length));
      if (plan[i].max_step)
        s->SetRandomStep(seed * 7 + i, plan[i].max_step);
      ASSERT_TRUE(buffer->AddStream(s.get(), plan[i].pad ? kPadToBlock : 0));
    }
    buffer->LockMemory();
    const bool prefill = rng() % 2 == 0;
    if (prefill) {
      ASSERT_TRUE(buffer->Fill(nullptr));
    }
    source->KeepReports(true);
    ASSERT_TRUE(buffer->AsyncFillBuffer());
    const auto out = Drain(buffer.get(), max_read, rng);
    ASSERT_EQ(out, Expected(plan, block));
    AwaitFillEnd(buffer.get());
    buffer->Stop();
    source->KeepReports(false);
    EXPECT_TRUE(buffer->IsEmpty());
    const auto fill = source->Codes(Operation::BufferFill);
    ASSERT_EQ(fill, (std::vector<int32_t>{kMsgFillNoMoreData, kMsgFillThreadStopped}));
  }
}

// A writer that stops early, at any point, gets a clean prefix and a fill
// thread that is gone when Stop returns.
TEST(WriteBufferThreads, StopAtAnyPointCancelsTheFill) {
  Watchdog dog(std::chrono::seconds(20));
  for (int seed = 0; seed < 300; ++seed) {
    dog.Kick("stop run " + std::to_string(seed));
    std::minstd_rand rng(seed + 1);
    const uint32_t block = 8;
    auto source = MakeFakeSource();
    auto buffer = MakeWriteBuffer(source.get(), 3, block, 2);
    const std::vector<StreamPlan> plan{{1000, true, 13}, {333, false, 0}};
    for (size_t i = 0; i < plan.size(); ++i) {
      auto s = adopt(new ScriptedStream(uint32_t(i + 1), plan[i].length, plan[i].length));
      if (plan[i].max_step)
        s->SetRandomStep(seed, plan[i].max_step);
      ASSERT_TRUE(buffer->AddStream(s.get(), plan[i].pad ? kPadToBlock : 0));
    }
    ASSERT_TRUE(buffer->AsyncFillBuffer());
    const auto out = Drain(buffer.get(), 2, rng, rng() % 1400);
    buffer->Stop();
    const auto expected = Expected(plan, block);
    ASSERT_LE(out.size(), expected.size());
    ASSERT_TRUE(std::equal(out.begin(), out.end(), expected.begin())) << "seed " << seed;
    const auto fill = source->Codes(Operation::BufferFill);
    ASSERT_FALSE(fill.empty());
    EXPECT_EQ(fill.back(), kMsgFillThreadStopped);
    EXPECT_EQ(source->Count(kMsgFillThreadStopped), 1);
    EXPECT_EQ(buffer->GetTotalBlocks(), 0u);
    EXPECT_TRUE(buffer->IsEmpty());
  }
}

// While the writer takes nothing the fill thread sleeps on its events: a few
// milliseconds of a full ring cost a handful of looks at it, not thousands.
TEST(WriteBufferThreads, FullRingLeavesTheFillThreadAsleep) {
  Watchdog dog(std::chrono::seconds(10));
  const size_t threads_before = ThreadsInProcess();
  auto source = MakeFakeSource();
  auto buffer = MakeWriteBuffer(source.get(), 4, 10, 2);
  auto s = adopt(new ScriptedStream(1, 1000, 1000));
  ASSERT_TRUE(buffer->AddStream(s.get(), 0));
  ASSERT_TRUE(buffer->AsyncFillBuffer());
  while (buffer->GetFilledBlocks() < 4)
    buffer->WaitForDataFor(1000);
  const int64_t looks = source->buffer_reports.load();
  const int reads = s->reads.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_LE(source->buffer_reports.load() - looks, 2);
  EXPECT_EQ(s->reads.load(), reads);
  EXPECT_EQ(ThreadsInProcess(), threads_before + 1);
  buffer->Stop();
  EXPECT_EQ(ThreadsInProcessOnceGone(threads_before), threads_before);
}

TEST(WriteBufferThreads, ThreadEndsWithItsCountsWhenEveryBlockIsOut) {
  Watchdog dog(std::chrono::seconds(10));
  auto source = MakeFakeSource();
  auto buffer = MakeWriteBuffer(source.get(), 4, 10, 2);
  auto s = adopt(new ScriptedStream(1, 95, 95));
  ASSERT_TRUE(buffer->AddStream(s.get(), kPadToBlock));
  ASSERT_TRUE(buffer->AsyncFillBuffer());
  EXPECT_FALSE(buffer->AddStream(s.get(), 0));
  EXPECT_EQ(buffer->GetTotalBlocks(), 10u);
  std::minstd_rand rng(1);
  EXPECT_EQ(Drain(buffer.get(), 2, rng).size(), 100u);
  AwaitFillEnd(buffer.get());
  const auto fill = source->Codes(Operation::BufferFill);
  EXPECT_EQ(fill, (std::vector<int32_t>{kMsgFillNoMoreData, kMsgFillThreadStopped}));
  const auto* r = source->Find(kMsgFillNoMoreData);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->params.at("BLOCKCOUNT"), 10);
  EXPECT_EQ(r->params.at("%_BLOCKSREAD%"), 10);
  buffer->Stop();
  EXPECT_FALSE(buffer->IsFillFinished());
}

TEST(WriteBufferThreads, StopBeforeTheEndReportsTheCancel) {
  Watchdog dog(std::chrono::seconds(10));
  auto source = MakeFakeSource();
  auto buffer = MakeWriteBuffer(source.get(), 4, 10, 2);
  auto s = adopt(new ScriptedStream(1, 1000, 1000));
  ASSERT_TRUE(buffer->AddStream(s.get(), 0));
  ASSERT_TRUE(buffer->AsyncFillBuffer());
  // The ring fills up and the thread waits for space until Stop cancels it.
  while (buffer->GetFilledBlocks() < 4)
    buffer->WaitForDataFor(1000);
  buffer->Stop();
  EXPECT_EQ(source->Codes(Operation::BufferFill),
            (std::vector<int32_t>{kMsgFillCanceled, kMsgFillThreadStopped}));
  EXPECT_LT(s->reads.load(), 10);
}

TEST(WriteBufferThreads, FillFromAnotherThreadIsRefusedWhileTheThreadRuns) {
  Watchdog dog(std::chrono::seconds(10));
  auto source = MakeFakeSource();
  auto buffer = MakeWriteBuffer(source.get(), 4, 10, 2);
  auto s = adopt(new ScriptedStream(1, 1000, 1000));
  ASSERT_TRUE(buffer->AddStream(s.get(), 0));
  ASSERT_TRUE(buffer->AsyncFillBuffer());
  bool more = true;
  EXPECT_FALSE(buffer->Fill(&more));
  EXPECT_TRUE(more);
  EXPECT_EQ(source->Count(kMsgFillRunning), 1);
  EXPECT_FALSE(buffer->AsyncFillBuffer());
  buffer->Stop();
}

// A failing source ends the thread; the writer sees the end instead of
// waiting for blocks that cannot come.
TEST(WriteBufferThreads, FailingSourceEndsTheThreadAndReleasesTheWriter) {
  Watchdog dog(std::chrono::seconds(10));
  for (auto after : {ScriptedStream::After::kFail, ScriptedStream::After::kStall}) {
    auto source = MakeFakeSource();
    auto buffer = MakeWriteBuffer(source.get(), 4, 10, 2);
    auto bad = adopt(new ScriptedStream(1, 55, 100, after));
    auto never = adopt(new ScriptedStream(2, 100, 100));
    ASSERT_TRUE(buffer->AddStream(bad.get(), kPadToBlock));
    ASSERT_TRUE(buffer->AddStream(never.get(), kPadToBlock));
    ASSERT_TRUE(buffer->AsyncFillBuffer());
    std::minstd_rand rng(1);
    const auto out = Drain(buffer.get(), 2, rng);
    EXPECT_TRUE(buffer->IsFillFinished());
    EXPECT_FALSE(buffer->IsEmpty());
    EXPECT_EQ(out.size(), 50u);
    EXPECT_EQ(never->reads.load(), 0);
    EXPECT_EQ(source->Codes(Operation::BufferFill),
              (std::vector<int32_t>{kMsgFillReadFailed, kMsgFillThreadStopped}));
    buffer->Stop();
  }
}

}  // namespace
}  // namespace zelk
