/*
 * Checks the PCM output that has no device behind it: it holds each queued buffer for its playing
 * time on the platform clock, then reports the buffer's id through a callback. Notices gathers
 * those ids and sets an event when the expected number has arrived, which is what the tests wait
 * for. A FakeClock is installed before the output is opened, so playing times pass quickly and can
 * be checked exactly.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/pcm/pcm_output.h"

namespace platform {
namespace {

// Fn captures this, so the object must outlive the output that holds the callback; the tests
// declare it first so that it is destroyed last. The mutex guards the ids while notices arrive
// during a test.
struct Notices {
  std::mutex mutex;
  std::vector<uint32_t> ids;
  Event all{Event::Mode::kManualReset};
  size_t expected = 0;

  PcmDoneFn Fn() {
    return [this](uint32_t id) {
      std::lock_guard<std::mutex> lock(mutex);
      ids.push_back(id);
      // The event fires only when the size equals expected, so expected is set before the buffer
      // that completes the count is queued. Left at 0 it never fires, since the size is at least 1
      // here.
      if (ids.size() == expected)
        all.Set();
    };
  }
  // Hands out a copy made under the lock, so callers can compare it while more notices come in.
  std::vector<uint32_t> Taken() {
    std::lock_guard<std::mutex> lock(mutex);
    return ids;
  }
};

// CD audio: 176400 bytes a second.
TEST(NullPcmOutputThreads, HoldsEachBufferForItsPlayingTimeAndNoticesInOrder) {
  FakeClock clock(1000);
  ScopedClock scoped(clock);
  Notices notices;
  notices.expected = 3;
  // At 176400 bytes a second these last 1000, 500 and 100 ms, together the 1600 ms checked below.
  std::vector<uint8_t> second(176400), half(88200), tenth(17640);
  auto out = OpenNullPcmOutput(PcmFormat{}, notices.Fn());
  ASSERT_TRUE(out->Queue(second.data(), second.size(), 7));
  ASSERT_TRUE(out->Queue(half.data(), half.size(), 8));
  ASSERT_TRUE(out->Queue(tenth.data(), tenth.size(), 9));
  ASSERT_TRUE(notices.all.Wait(5000));
  EXPECT_EQ(notices.Taken(), (std::vector<uint32_t>{7, 8, 9}));
  EXPECT_EQ(clock.NowMs(), 1000u + 1600u);
  out->Close();
  EXPECT_FALSE(out->Queue(tenth.data(), tenth.size(), 10));
  // The refused buffer gets no notice.
  EXPECT_EQ(notices.Taken().size(), 3u);
}

TEST(NullPcmOutputThreads, ResetInterruptsThePlayingBufferAndHandsBackTheRest) {
  FakeClock clock;
  ScopedClock scoped(clock);
  Event entered(Event::Mode::kManualReset), release(Event::Mode::kManualReset);
  // Holding the sleep open keeps the first buffer in mid-play until release is set, so Reset is
  // sure to meet a playing buffer.
  clock.SetSleepHook([&](uint32_t) {
    entered.Set();
    release.Wait(5000);
  });
  Notices notices;
  std::vector<uint8_t> second(176400);
  auto out = OpenNullPcmOutput(PcmFormat{}, notices.Fn());
  for (uint32_t id = 0; id < 3; ++id)
    ASSERT_TRUE(out->Queue(second.data(), second.size(), id));
  ASSERT_TRUE(entered.Wait(5000));
  std::atomic<bool> resetting{false};
  std::thread resetter([&] {
    resetting = true;
    out->Reset();
  });
  // Reset interrupts at once; the few ms only let the resetter get there
  // before the blocked sleep returns.
  while (!resetting)
    std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  release.Set();
  resetter.join();
  // Every buffer has its notice when Reset returns, the interrupted one first.
  EXPECT_EQ(notices.Taken(), (std::vector<uint32_t>{0, 1, 2}));
  // Less than the first buffer's full second has passed, so it was cut short and the other two
  // were never played.
  EXPECT_LT(clock.NowMs(), 1000u);
  clock.SetSleepHook(nullptr);

  // The output plays again after a reset.
  notices.expected = 4;
  // The three earlier ids are still in the list, so this notice makes four.
  ASSERT_TRUE(out->Queue(second.data(), 17640, 3));
  EXPECT_TRUE(notices.all.Wait(5000));
  out->Close();
  // Closing twice is allowed.
  out->Close();
}

TEST(NullPcmOutputThreads, OpenPcmOutputFallsBackToTheNullSinkWithoutADevice) {
  FakeClock clock;
  ScopedClock scoped(clock);
  Notices notices;
  notices.expected = 1;
  std::vector<uint8_t> tenth(17640);
  auto out = OpenPcmOutput(PcmFormat{}, notices.Fn());
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Queue(tenth.data(), tenth.size(), 1));
  EXPECT_TRUE(notices.all.Wait(5000));
}

}  // namespace
}  // namespace platform
