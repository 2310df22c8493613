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

// What the engine said about the disc, as the recorder of the wait knows it.
class RecorderDetection final : public tesmond::pages::IDiscDetection {
 public:
  bool IsBecomingReady(zelk::IRecorder* r) override {
    return recorder && recorder->IsBecomingReady(r);
  }
  FakeRecorder* recorder = nullptr;  // set before a wait starts
};

class InsertDiscThreads : public ::testing::Test {
 protected:
  // Starts a wait on a recorder following `script` and runs the window
  // thread until it is over.
  void Wait(std::function<Medium(int)> script, zelk::Ref<zelk::ICD> held = nullptr,
            bool trayOpened = false) {
    recorder = zelk::adopt(new FakeRecorder(std::move(script)));
    detection.recorder = recorder.get();
    ASSERT_TRUE(waiter.Start(zelk::share<zelk::IRecorder>(recorder.get()), std::move(held),
                             trayOpened, "Insert into %s", Done()));
    ASSERT_TRUE(ui.RunUntil([&] { return done; }));
    EXPECT_FALSE(view.open);
    EXPECT_EQ(recorder->Threads().count(ui.id()), 0u) << "the drive was asked on the window thread";
  }
  tesmond::pages::InsertDiscWaiter::Done Done() {
    return [this](zelk::Ref<zelk::ICD> disc, bool gone) {
      result = std::move(disc);
      recorderGone = gone;
      done = true;
    };
  }

  platform::FakeClock clock;
  platform::ScopedClock scoped{clock};
  FakeUiThread ui;
  FakeInsertView view;
  RecorderDetection detection;
  tesmond::pages::InsertDiscWaiter waiter{ui, view, detection};
  zelk::Ref<FakeRecorder> recorder;
  zelk::Ref<zelk::ICD> result;
  bool recorderGone = false;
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

// A unit still spinning up the disc just put in is looked at again with the
// tray left shut and nothing said against the disc; once the unit is ready,
// its disc is taken, or the tray opens if that disc does not fit after all.
TEST_F(InsertDiscThreads, AUnitStillBecomingReadyKeepsItsTrayShut) {
  const struct {
    const char* what;
    Medium then;
    int trayOpens;
    std::vector<std::string> states;
  } cases[] = {
      {"an empty CD", Medium::kEmpty, 0, {}},
      {"a finalized CD", Medium::kFinalized, 1, {"The inserted CD is not writeable."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = FakeInsertView{};
    done = false;
    Wait([&](int look) {
      return look < 4 ? Medium::kBecomingReady : look < 6 ? c.then : Medium::kEmpty;
    });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->IsEmpty());
    EXPECT_FALSE(recorderGone);
    EXPECT_EQ(view.shown, 1);
    EXPECT_EQ(view.states, c.states);
    EXPECT_EQ(recorder->trayOpens.load(), c.trayOpens);
    EXPECT_EQ(recorder->unlocks.load(), c.trayOpens);
  }
}

// A recorder that no longer answers (unplugged, switched off) ends the wait
// at the look that finds it gone: no box asks for a disc, no tray is moved
// on its account, and the drive is not looked at again.
TEST_F(InsertDiscThreads, ARecorderThatNoLongerAnswersEndsTheWait) {
  const struct {
    const char* what;
    int goneAt;  // the look that finds no unit
    Medium before;
    bool held;
    int shown, trayOpens;
  } cases[] = {
      {"before the first look", 0, Medium::kNone, false, 0, 0},
      {"while the box asks for an empty CD", 3, Medium::kFinalized, false, 1, 1},
      {"while it spins a disc up", 2, Medium::kBecomingReady, false, 1, 0},
      {"after the disc planned on", 0, Medium::kNone, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    view = FakeInsertView{};
    done = false;
    zelk::Ref<FakeDisc> held;
    if (c.held) {
      held = zelk::adopt(new FakeDisc(Medium::kEmpty));
      held->changed = true;
    }
    Wait([&](int look) { return look < c.goneAt ? c.before : Medium::kGone; },
         zelk::share<zelk::ICD>(held.get()));
    EXPECT_FALSE(result);
    EXPECT_TRUE(recorderGone);
    EXPECT_EQ(view.shown, c.shown);
    EXPECT_EQ(recorder->trayOpens.load(), c.trayOpens);
    const int looks = recorder->looks.load();
    EXPECT_EQ(looks, c.held ? 0 : c.goneAt + 1);
    clock.Advance(10 * tesmond::pages::kInsertDiscPollMs);
    ui.RunPending();
    EXPECT_EQ(recorder->looks.load(), looks) << "the wait goes on without a recorder";
    for (const std::string& state : view.states)
      EXPECT_NE(state, "There is no CD in the drive.");
  }
}

// A unit that refuses to say who it is once or twice (busy loading a disc)
// is asked again and is not called gone; only one that stays silent is.
TEST_F(InsertDiscThreads, AUnitIsGoneOnlyWhenItStaysSilent) {
  const struct {
    int silentAsks;
    bool gone;
  } cases[] = {{1, false},
               {tesmond::pages::kSilentAsksForGone - 1, false},
               {tesmond::pages::kSilentAsksForGone, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.silentAsks);
    view = FakeInsertView{};
    done = false;
    result = nullptr;
    recorder = zelk::adopt(
        new FakeRecorder([](int look) { return look < 2 ? Medium::kNone : Medium::kEmpty; }));
    recorder->silentAsks = c.silentAsks;
    detection.recorder = recorder.get();
    ASSERT_TRUE(waiter.Start(zelk::share<zelk::IRecorder>(recorder.get()), nullptr, false,
                             "Insert into %s", Done()));
    ASSERT_TRUE(ui.RunUntil([&] { return done; }));
    EXPECT_EQ(recorderGone, c.gone);
    EXPECT_EQ(static_cast<bool>(result), !c.gone);
    EXPECT_EQ(view.shown, c.gone ? 0 : 1);
    EXPECT_EQ(view.message, c.gone ? "" : "Insert into NOBODY  CD-RW 8X");
  }
}

// A unit that never gets ready with the disc in it is given a few looks,
// then taken for one without a usable disc: the tray opens once, as for no
// disc, and an empty CD put in then is taken.
TEST_F(InsertDiscThreads, AUnitNeverReadyWithItsDiscIsGivenUpOnAfterAFewLooks) {
  constexpr int kNeverReady = tesmond::pages::kMostNotYetLooks + 3;
  Wait([](int look) { return look < kNeverReady ? Medium::kBecomingReady : Medium::kEmpty; });
  ASSERT_TRUE(result);
  EXPECT_FALSE(recorderGone);
  EXPECT_EQ(recorder->trayOpens.load(), 1);
  EXPECT_EQ(view.states, std::vector<std::string>{"There is no CD in the drive."});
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
  detection.recorder = recorder.get();
  ASSERT_TRUE(
      waiter.Start(zelk::share<zelk::IRecorder>(recorder.get()), nullptr, false, "Insert", Done()));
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
  ASSERT_TRUE(waiter.Start(nullptr, nullptr, false, "Insert", Done()));
  ASSERT_TRUE(ui.RunUntil([&] { return done; }));
  EXPECT_FALSE(result);
  EXPECT_EQ(view.shown, 0);
}

}  // namespace
}  // namespace pages_test
