// The insert-disc wait: what it shows for each disc, the tray, a disc put in
// later, Cancel, and that the drive is never asked on the window thread.

#include "wizard/pages/insert_disc.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/wizard/pages/fake_drive.h"
#include "tests/wizard/pages/page_test_support.h"

namespace pages_test {
namespace {

class FakeInsertView final : public tesmond::pages::IInsertDiscView {
 public:
  void ShowInsertDisc(const std::string& t, const std::string& m, const std::string& c) override {
    ++shown;
    open = true;
    title = t;
    message = m;
    cancelText = c;
  }
  void SetInsertDiscState(const std::string& s) override { states.push_back(s); }
  void CloseInsertDisc() override { open = false; }

  int shown = 0;
  bool open = false;
  std::string title, message, cancelText;
  std::vector<std::string> states;
};

class InsertDiscThreads : public ::testing::Test {
 protected:
  // Starts a wait on a recorder following `script` and runs the window
  // thread until it is over.
  void Wait(std::function<Medium(int)> script, zelk::Ref<zelk::ICD> held = nullptr,
            bool trayOpened = false) {
    recorder = zelk::adopt(new FakeRecorder(std::move(script)));
    ASSERT_TRUE(waiter.Start(zelk::share<zelk::IRecorder>(recorder.get()), std::move(held),
                             trayOpened, "Insert into %s", [this](zelk::Ref<zelk::ICD> disc) {
                               result = std::move(disc);
                               done = true;
                             }));
    ASSERT_TRUE(ui.RunUntil([&] { return done; }));
    EXPECT_FALSE(view.open);
    EXPECT_EQ(recorder->Threads().count(ui.id()), 0u) << "the drive was asked on the window thread";
  }

  platform::FakeClock clock;
  platform::ScopedClock scoped{clock};
  FakeUiThread ui;
  FakeInsertView view;
  tesmond::pages::InsertDiscWaiter waiter{ui, view};
  zelk::Ref<FakeRecorder> recorder;
  zelk::Ref<zelk::ICD> result;
  bool done = false;
};

TEST_F(InsertDiscThreads, AnEmptyDiscInTheDriveIsTakenWithoutTheBox) {
  Wait([](int) { return Medium::kEmpty; });
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->IsEmpty());
  EXPECT_EQ(view.shown, 0);
  EXPECT_EQ(recorder->trayOpens.load(), 0);
  EXPECT_EQ(recorder->looks.load(), 1);
}

// Each disc that does not fit says why, the tray opens once however often the
// drive is looked at, and the disc put in later is the one taken.
TEST_F(InsertDiscThreads, ADiscThatDoesNotFitIsNamedUntilAnEmptyOneComes) {
  const struct {
    Medium medium;
    const char* state;
  } cases[] = {
      {Medium::kNone, "There is no CD in the drive."},
      {Medium::kFinalized, "The inserted CD is not writeable."},
      {Medium::kMultisession, "The inserted CD is a multisession disc."},
      // Tracks on it, neither finalized nor multisession: still a reason.
      {Medium::kOther, "The inserted CD is not empty."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    view = FakeInsertView{};
    done = false;
    const uint64_t start = clock.NowMs();
    Wait([&](int look) { return look < 5 ? c.medium : Medium::kEmpty; });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsEmpty());
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.title, "Please insert CD");
    EXPECT_EQ(view.message, "Insert into NOBODY  CD-RW 8X");
    EXPECT_EQ(view.cancelText, "&Cancel");
    EXPECT_EQ(view.states, std::vector<std::string>{c.state});
    EXPECT_EQ(recorder->trayOpens.load(), 1);
    EXPECT_EQ(recorder->unlocks.load(), 1);
    EXPECT_EQ(recorder->looks.load(), 6);
    // The first look and four waits of 2500 ms before the fifth and sixth.
    EXPECT_GE(clock.NowMs() - start, 4 * tesmond::pages::kInsertDiscPollMs);
  }
}

TEST_F(InsertDiscThreads, ATrayTheCallerOpenedIsNotOpenedAgain) {
  Wait([](int look) { return look < 3 ? Medium::kNone : Medium::kEmpty; }, nullptr, true);
  ASSERT_TRUE(result);
  EXPECT_EQ(recorder->trayOpens.load(), 0);
}

TEST_F(InsertDiscThreads, TheHeldDiscIsKeptWhileItsMediumStays) {
  zelk::Ref<FakeDisc> held = zelk::adopt(new FakeDisc(Medium::kEmpty));
  Wait([](int) { return Medium::kFinalized; }, zelk::share<zelk::ICD>(held.get()));
  EXPECT_EQ(result.get(), static_cast<zelk::ICD*>(held.get()));
  EXPECT_EQ(view.shown, 0);
  EXPECT_EQ(recorder->looks.load(), 0);
}

TEST_F(InsertDiscThreads, CancelEndsTheWaitAtOnceAndGivesNoDisc) {
  recorder = zelk::adopt(new FakeRecorder([](int) { return Medium::kFinalized; }));
  ASSERT_TRUE(waiter.Start(zelk::share<zelk::IRecorder>(recorder.get()), nullptr, false, "Insert",
                           [this](zelk::Ref<zelk::ICD> disc) {
                             result = std::move(disc);
                             done = true;
                           }));
  ASSERT_TRUE(ui.RunUntil([&] { return view.open && recorder->looks.load() >= 3; }));
  // The poller's clock runs on while this thread is between two steps; from
  // Cancel on, it stops within one slice of its wait.
  waiter.Cancel();
  const uint64_t cancelledAt = clock.NowMs();
  EXPECT_FALSE(view.open) << "the box closes with Cancel";
  ASSERT_TRUE(ui.RunUntil([&] { return done; }));
  EXPECT_FALSE(result);
  EXPECT_LT(clock.NowMs() - cancelledAt, 100u);
  const int looks = recorder->looks.load();
  clock.Advance(10000);
  ui.RunPending();
  EXPECT_EQ(recorder->looks.load(), looks) << "the drive is left alone after Cancel";
}

TEST_F(InsertDiscThreads, NoRecorderGivesNoDiscAndShowsNothing) {
  ASSERT_TRUE(waiter.Start(nullptr, nullptr, false, "Insert", [this](zelk::Ref<zelk::ICD> disc) {
    result = std::move(disc);
    done = true;
  }));
  ASSERT_TRUE(ui.RunUntil([&] { return done; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(view.shown, 0);
}

}  // namespace
}  // namespace pages_test
