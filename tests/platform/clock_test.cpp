/*
 * Checks that the clock behind platform::NowMs, SleepMs and TickCount runs in real time by default
 * and can be swapped for a FakeClock for the life of a ScopedClock. Tests that go through the free
 * functions install a scope first; the others call the fake directly. A fake sleep moves time
 * forward without blocking, so long waits can be measured against steady_clock to show that they
 * cost almost nothing.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::FakeClock;
using platform::ScopedClock;

TEST(ClockTest, RealClockIsTheDefaultAndSleepsForReal) {
  const uint64_t before = platform::NowMs();
  const auto wall = std::chrono::steady_clock::now();
  platform::SleepMs(5);
  EXPECT_GE(platform::NowMs(), before + 5);
  EXPECT_GE(std::chrono::steady_clock::now() - wall, std::chrono::milliseconds(5));
  // Subtracting in 32 bits keeps the difference right even if the tick count wraps between the two
  // readings.
  EXPECT_LT(platform::TickCount() - static_cast<uint32_t>(before), 1000u);
}

TEST(ClockTest, ScopedClockInstallsAndRestoresNested) {
  FakeClock outer(1000);
  FakeClock inner(5000);
  {
    ScopedClock a(outer);
    EXPECT_EQ(platform::NowMs(), 1000u);
    {
      ScopedClock b(inner);
      EXPECT_EQ(platform::NowMs(), 5000u);
    }
    EXPECT_EQ(&platform::CurrentClock(), &outer);
  }
  // The cast gives null for any other clock type, so this shows the real clock is back once both
  // scopes have ended.
  EXPECT_NE(dynamic_cast<platform::RealClock*>(&platform::CurrentClock()), nullptr);
}

TEST(ClockTest, FixationWaitOfTwoMinutesRunsInstantly) {
  FakeClock clock;
  ScopedClock scope(clock);
  const auto wall = std::chrono::steady_clock::now();
  const uint64_t start = platform::NowMs();
  int polls = 0;
  while (platform::NowMs() - start < 120000) {
    platform::SleepMs(5000);
    ++polls;
  }
  // Each poll adds 5000 ms and the loop stops when exactly 120000 have passed, so 120000 / 5000 =
  // 24.
  EXPECT_EQ(polls, 24);
  EXPECT_EQ(clock.slept_ms(), 120000u);
  EXPECT_EQ(clock.sleep_count(), 24u);
  EXPECT_LT(std::chrono::steady_clock::now() - wall, std::chrono::seconds(1));
}

TEST(ClockTest, TickCountWrapsLikeGetTickCount) {
  FakeClock clock(0xFFFFFFF0u);
  EXPECT_EQ(clock.TickCount(), 0xFFFFFFF0u);
  // 0xFFFFFFF0 + 0x20 is 0x100000010; the tick count keeps the low 32 bits, 0x10.
  clock.Advance(0x20);
  EXPECT_EQ(clock.NowMs(), 0x100000010u);
  EXPECT_EQ(clock.TickCount(), 0x10u);
  // Elapsed time in 32-bit ticks still comes out right across the wrap.
  EXPECT_EQ(clock.TickCount() - 0xFFFFFFF0u, 0x20u);
}

TEST(ClockTest, AutoAdvanceEndsABusyPollAndHookSeesEachSleep) {
  FakeClock clock;
  // Reading the time now moves it by 1 ms, so a loop that never sleeps still ends, and cannot step
  // over 401.
  clock.SetAutoAdvance(1);
  const uint64_t start = clock.NowMs();
  uint64_t now = start;
  while (now - start < 401)
    now = clock.NowMs();
  EXPECT_EQ(now - start, 401u);

  std::vector<uint32_t> seen;
  clock.SetAutoAdvance(0);
  clock.SetSleepHook([&](uint32_t ms) { seen.push_back(ms); });
  clock.SleepMs(2);
  clock.SleepMs(0);
  clock.SleepMs(20000);
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 0, 20000}));
}

TEST(ClockThreads, ConcurrentSleepersShareElapsedTime) {
  FakeClock clock(100);
  ScopedClock scope(clock);
  constexpr int kThreads = 8;
  constexpr int kSleeps = 200;
  std::vector<std::thread> threads;
  // One slot per thread, read only after the joins, so the counters need no lock.
  std::vector<int> violations(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      uint64_t last = platform::NowMs();
      for (int i = 0; i < kSleeps; ++i) {
        const uint64_t before = platform::NowMs();
        if (before < last)
          ++violations[t];
        platform::SleepMs(10);
        last = platform::NowMs();
        // A thread must see at least its own 10 ms pass, whatever the other sleepers do.
        if (last < before + 10)
          ++violations[t];
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(violations[t], 0) << "thread " << t;
  EXPECT_EQ(clock.sleep_count(), uint64_t{kThreads} * kSleeps);
  // Each thread alone needs 2000 ms; overlapping sleeps may not add up beyond
  // what all of them would need one after the other.
  EXPECT_GE(clock.NowMs(), 100u + kSleeps * 10);
  // With these counts the final time lies between 2100 and 16100.
  EXPECT_LE(clock.NowMs(), 100u + kThreads * kSleeps * 10);
}

}  // namespace
