/*
 * Tests auto-reset and manual-reset events, waited on singly or through WaitAny, first on one
 * thread and then between several. Waits with a timeout of 0 serve as polls that read the state
 * and, in auto-reset mode, consume it. The threaded tests hand control back and forth through
 * pairs of events or count released waiters in an atomic, and mostly use bounded waits so that a
 * lost signal shows up as a failure.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using platform::Event;
using platform::kWaitTimeout;
using Mode = Event::Mode;

// Waits for a condition that another thread brings about, failing after a
// generous bound instead of hanging.
template <typename Pred>
bool Eventually(Pred pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The condition is tried before the deadline, so one that already holds returns without
  // sleeping.
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

TEST(EventThreads, ResetModesOnOneThread) {
  // The second wait tells the modes apart: an auto-reset event was cleared by the first, a manual
  // one still stands.
  struct Case {
    Mode mode;
    bool initially_set;
    bool set_before;
    bool first_wait;
    bool second_wait;
  };
  const Case cases[] = {
      {Mode::kAutoReset, false, false, false, false},
      {Mode::kAutoReset, false, true, true, false},
      {Mode::kAutoReset, true, false, true, false},
      {Mode::kManualReset, false, false, false, false},
      {Mode::kManualReset, false, true, true, true},
      {Mode::kManualReset, true, false, true, true},
  };
  for (const Case& c : cases) {
    Event event(c.mode, c.initially_set);
    if (c.set_before) {
      event.Set();
      event.Set();  // setting a set event changes nothing
    }
    // In the second row two Set calls satisfy one wait only, because signals do not add up.
    EXPECT_EQ(event.Wait(0), c.first_wait);
    EXPECT_EQ(event.Wait(0), c.second_wait);
    // Reset discards a pending signal in both modes.
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
  }
}

TEST(EventThreads, TimeoutsAreRealTime) {
  Event event;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(event.Wait(15));
  Event other;
  EXPECT_EQ(platform::WaitAny({&event, &other}, 15), kWaitTimeout);
  // The two waits run one after the other, so their 15 ms add up to at least 30.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  // With no events nothing can wake the wait, so it reports a timeout.
  EXPECT_EQ(platform::WaitAny({}, 0), kWaitTimeout);
}

TEST(EventThreads, WaitAnyPrefersTheLowestIndexAndTakesOnlyIt) {
  Event a(Mode::kAutoReset);
  Event b(Mode::kAutoReset);
  Event m(Mode::kManualReset);
  b.Set();
  m.Set();
  // Both b (index 1) and m (index 2) are set. The first call takes and clears b, which leaves m
  // for the next two.
  EXPECT_EQ(platform::WaitAny({&a, &b, &m}, 0), 1);
  EXPECT_EQ(platform::WaitAny({&a, &b, &m}, 0), 2);
  EXPECT_EQ(platform::WaitAny({&a, &b, &m}, 0), 2);  // manual stays set
  EXPECT_TRUE(m.IsSet());
  EXPECT_FALSE(b.IsSet());
  a.Set();
  // Position in the list decides, not the order of setting: m comes first here, and a keeps its
  // signal for a later wait.
  EXPECT_EQ(platform::WaitAny({&m, &a}, 0), 0);
  EXPECT_TRUE(a.IsSet());
}

TEST(EventThreads, PingPongLosesNoWakeup) {
  Event ping;
  Event pong;
  constexpr int kRounds = 5000;
  std::thread partner([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(ping.Wait());
      pong.Set();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    ping.Set();
    // Each side moves on only after the other's signal, so one lost wakeup stalls the exchange and
    // runs into this timeout.
    ASSERT_TRUE(pong.Wait(10000)) << "round " << i;
  }
  partner.join();
}

TEST(EventThreads, AutoResetReleasesOneWaiterPerSet) {
  Event event(Mode::kAutoReset);
  constexpr int kWaiters = 4;
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  // Half wait alone, half through WaitAny together with an idle event.
  Event idle;
  for (int t = 0; t < kWaiters; ++t) {
    threads.emplace_back([&, t] {
      if (t % 2 == 0)
        EXPECT_TRUE(event.Wait());
      else
        EXPECT_EQ(platform::WaitAny({&idle, &event}), 1);
      released.fetch_add(1);
    });
  }
  for (int i = 1; i <= kWaiters; ++i) {
    event.Set();
    ASSERT_TRUE(Eventually([&] { return released.load() >= i; }));
    // The pause gives a second waiter time to slip through on the same signal, which the exact
    // count below would catch.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(released.load(), i);
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_FALSE(event.IsSet());
}

TEST(EventThreads, ManualResetReleasesEveryWaiter) {
  Event gate(Mode::kManualReset);
  std::atomic<int> released{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&, t] {
      // Nobody sets this event, so WaitAny can only return index 1, the gate.
      Event other;
      if (t % 2 == 0)
        EXPECT_TRUE(gate.Wait());
      else
        EXPECT_EQ(platform::WaitAny({&other, &gate}), 1);
      released.fetch_add(1);
    });
  }
  // Some threads may not be waiting yet. The gate stays set, so latecomers pass as well.
  gate.Set();
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(released.load(), 6);
  EXPECT_TRUE(gate.IsSet());
}

// The write buffer's hand-over: a consumer waits for data or cancel.
TEST(EventThreads, WaitAnyHandOverUntilCancel) {
  Event data;
  Event cancel(Mode::kManualReset);
  Event ack;
  constexpr int kItems = 2000;
  int received = 0;
  std::thread consumer([&] {
    for (;;) {
      // Cancel is listed first, so it would win over data if both were set.
      const int which = platform::WaitAny({&cancel, &data}, 10000);
      ASSERT_NE(which, kWaitTimeout);
      if (which == 0)
        return;
      // A plain int is enough: only the consumer writes it, and it is read after the join.
      ++received;
      ack.Set();
    }
  });
  for (int i = 0; i < kItems; ++i) {
    data.Set();
    // The next Set must wait for the acknowledgement; two sets before one wait would merge and an
    // item would go uncounted.
    ASSERT_TRUE(ack.Wait(10000)) << "item " << i;
  }
  cancel.Set();
  consumer.join();
  EXPECT_EQ(received, kItems);
}

}  // namespace
