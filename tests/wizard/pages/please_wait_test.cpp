// The please-wait box: only for work that outlasts its delay, closed when the
// work ends, Cancel seen by the work, and the work off the window thread.

#include "wizard/pages/please_wait.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/wizard/pages/page_test_support.h"

namespace pages_test {
namespace {

// Runs a please-wait box through its delay, its closing and its cancelling, with a real work
// function but hand-moved time and a view that records what it was told. Each test starts
// Blocked() through wait.Run, advances the fake clock and lets ui.RunPending handle what came due.
// The work then ends by release or by Cancel, and ui.RunUntil runs the window thread until the
// done callback has set its flag.
class FakeWaitView final : public tesmond::pages::IPleaseWaitView {
 public:
  void ShowPleaseWait(const std::string& t, const std::string& c, bool cancel) override {
    open = true;
    ++shown;
    text = t;
    cancelText = c;
    cancellable = cancel;
  }
  void ClosePleaseWait() override { open = false; }

  bool open = false;
  int shown = 0;
  std::string text, cancelText;
  bool cancellable = false;
};

class PleaseWaitThreads : public ::testing::Test {
 protected:
  platform::FakeClock clock;
  platform::ScopedClock scoped{clock};
  FakeUiThread ui;
  FakeWaitView view;
  tesmond::pages::PleaseWait wait{ui, view};
  std::atomic<bool> release{false};
  std::atomic<bool> workOnWindowThread{false};
  bool done = false;

  // Holds the work open until the test sets release or the cancel signal is set. It yields instead
  // of sleeping on the clock, so waiting here moves no fake time.
  tesmond::pages::PleaseWait::Work Blocked() {
    return [this](const tesmond::pages::CancelSignal& cancelled) {
      workOnWindowThread = ui.IsWindowThread();
      while (!release && !cancelled.IsSet())
        std::this_thread::yield();
    };
  }
};

TEST_F(PleaseWaitThreads, WorkThatEndsWithinTheDelayShowsNoBox) {
  ASSERT_TRUE(wait.Run("Enumerating", 1500, false, Blocked(), [&] { done = true; }));
  clock.Advance(1499);
  ui.RunPending();
  release = true;
  ASSERT_TRUE(ui.RunUntil([&] { return done; }));
  // 1499 + 10 = 1509 ms is past the delay, so a box still due after the work's end would be
  // counted.
  clock.Advance(10);
  ui.RunPending();
  EXPECT_EQ(view.shown, 0);
  EXPECT_FALSE(workOnWindowThread);
}

TEST_F(PleaseWaitThreads, TheBoxComesAfterItsDelayAndGoesWithTheWork) {
  ASSERT_TRUE(wait.Run("Enumerating", 1500, false, Blocked(), [&] { done = true; }));
  EXPECT_FALSE(wait.Run("again", 10, false, Blocked(), {})) << "one work at a time";
  clock.Advance(1499);
  ui.RunPending();
  EXPECT_FALSE(view.open);
  clock.Advance(1);
  ui.RunPending();
  EXPECT_TRUE(view.open);
  EXPECT_EQ(view.text, "Enumerating");
  EXPECT_FALSE(view.cancellable);
  release = true;
  ASSERT_TRUE(ui.RunUntil([&] { return done; }));
  EXPECT_FALSE(view.open);
  EXPECT_FALSE(workOnWindowThread);
}

TEST_F(PleaseWaitThreads, CancelReachesTheWorkAndClosesTheBox) {
  ASSERT_TRUE(wait.Run("Checking songs", 750, true, Blocked(), [&] { done = true; }));
  clock.Advance(750);
  ui.RunPending();
  ASSERT_TRUE(view.open);
  EXPECT_TRUE(view.cancellable);
  EXPECT_EQ(view.cancelText, "&Cancel");
  // release stays false, so the work can leave its loop through the cancel signal alone.
  wait.Cancel();
  EXPECT_FALSE(view.open);
  ASSERT_TRUE(ui.RunUntil([&] { return done; }));
  EXPECT_TRUE(wait.IsCancelled());
  EXPECT_EQ(view.shown, 1);
}

}  // namespace
}  // namespace pages_test
