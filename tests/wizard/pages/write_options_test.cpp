// The write options page over a manager whose drives and processor the test
// sets: enumeration once and off the window thread, the list and speed texts,
// the stored options and their defaults, the automatic choice, and the
// refusals (no recorder, a recorder without speeds).

#include "wizard/pages/write_options.h"

#include <gtest/gtest.h>

#include "tests/wizard/fake_engine.h"
#include "tests/wizard/pages/fake_drive.h"
#include "tests/wizard/pages/page_test_support.h"

namespace pages_test {
namespace {

using tesmond::testkit::FakeManager;

// Drives one WriteOptionsPresenter through doubles for its view, frame, settings and wizard state,
// then compares the last rendered screen and what was stored. A test fills the manager and the
// settings first, because the page lists its drives once, after it becomes active. Show activates
// the page and runs the window thread's queue until the enumeration has ended; only then do the
// screen's lists and indexes mean anything. From there the test plays the user by selecting
// recorders and switching options. Leaving with OnKillActive(true) is the way on, which can be
// refused, and OnKillActive(false) is the way back.
class FakeOptionsView final : public tesmond::pages::IWriteOptionsView {
 public:
  void Render(const tesmond::pages::WriteOptionsScreen& s) override { screen = s; }
  void ShowMessage(tesmond::pages::BoxIcon icon, const std::string& text) override {
    boxes.ShowMessage(icon, text);
  }
  bool AskYesNo(const std::string& text, bool defaultNo) override {
    return boxes.AskYesNo(text, defaultNo);
  }
  void ShowPleaseWait(const std::string& text, const std::string&, bool) override {
    waitTexts.push_back(text);
  }
  void ClosePleaseWait() override {}

  tesmond::pages::WriteOptionsScreen screen;
  FakeBoxes boxes;
  std::vector<std::string> waitTexts;
};

// Builds a recorder that can still be altered through the returned reference, for instance to make
// its information unreadable, before the page looks at it. Host and target come back in the listed
// text as the "[host:target]" prefix.
zelk::Ref<FakeRecorder> Recorder(int host, int target, const char* name,
                                 std::vector<int32_t> speeds = {1, 2, 4, 8}, bool dao = true) {
  auto r = zelk::adopt(new FakeRecorder);
  r->host = host;
  r->target = target;
  r->vendorProduct = name;
  r->speeds = std::move(speeds);
  r->dao = dao;
  return r;
}

class WriteOptionsThreads : public ::testing::Test {
 protected:
  // This body runs after all members are built, so the page already exists when the manager is put
  // into the state. A presenter that used the manager in its constructor would run before this
  // assignment.
  WriteOptionsThreads() { state.manager = zelk::share<zelk::IManager>(manager.get()); }

  // Must come before the first Show of a page: a recorder added later is not seen, since that page
  // does not enumerate again.
  void Add(const zelk::Ref<FakeRecorder>& r) {
    manager->recorders.push_back(zelk::share<zelk::IRecorder>(r.get()));
  }
  // The page shown and its drives listed.
  void Show(tesmond::pages::WriteOptionsPresenter& page) {
    page.OnSetActive();
    // The assertion needs a function returning void and leaves only this helper; the calling test
    // goes on after a timeout.
    ASSERT_TRUE(ui.RunUntil([&] { return !page.IsEnumerating(); }));
  }

  // The order of the members matters: the page comes last, so it is built after everything it is
  // given and destroyed before it.
  platform::FakeClock clock;
  platform::ScopedClock scoped{clock};
  FakeUiThread ui;
  FakeFrame frame;
  FakeOptionsView view;
  MemorySettings settings;
  FakeWizardState state;
  zelk::Ref<FakeManager> manager = zelk::adopt(new FakeManager);
  tesmond::pages::WriteOptionsPresenter page{ui, view, frame, state, settings};
};

TEST_F(WriteOptionsThreads, DrivesAreEnumeratedOncePerPageOffTheWindowThread) {
  Add(Recorder(0, 0, "NOBODY  CD-RW 8X"));
  Show(page);
  EXPECT_EQ(manager->enumerations.load(), 1);
  EXPECT_NE(manager->enumeratedOn, ui.id());
  EXPECT_TRUE(page.OnKillActive(false));
  Show(page);
  EXPECT_EQ(manager->enumerations.load(), 1) << "coming back lists the drives found before";
  EXPECT_EQ(view.screen.recorders.size(), 1u);
  // The second page shares the manager, state and settings with the first, so the count of 2 shows
  // that the found drives are kept by the presenter and not in the shared state.
  tesmond::pages::WriteOptionsPresenter next{ui, view, frame, state, settings};
  Show(next);
  EXPECT_EQ(manager->enumerations.load(), 2) << "a new wizard run enumerates again";
  EXPECT_EQ(frame.help, "#300");
  EXPECT_EQ(frame.texts[tesmond::pages::kButtonNext], "Write CD >");
  EXPECT_EQ(view.screen.title, "Velmoria: Write Options");
}

TEST_F(WriteOptionsThreads, RecordersAndSpeedsAreListedAsTheUnitsTellThem) {
  auto unreadable = Recorder(0, 1, "GONE");
  // A unit whose information cannot be read is left out of the list, so list positions differ from
  // the manager's: the third recorder added becomes index 1.
  unreadable->infoReadable = false;
  Add(Recorder(0, 0, "NOBODY  CD-RW 8X", {1, 2, 4, 8}));
  Add(unreadable);
  Add(Recorder(1, 3, "SOMEONE CDR-24", {2, 4, 12, 24}));
  settings.SetInt("WriteOptions", "Host", 1);
  settings.SetInt("WriteOptions", "Tid", 3);
  // With the automatic choice on, the processor would pick the speed and neither the last entry
  // nor the stored speed would be tested.
  settings.SetInt("WriteOptions", "AutoOptions", 0);
  Show(page);
  EXPECT_EQ(view.screen.recorders,
            (std::vector<std::string>{"[0:0] NOBODY  CD-RW 8X", "[1:3] SOMEONE CDR-24"}));
  EXPECT_EQ(view.screen.recorder, 1) << "the recorder used last";
  EXPECT_EQ(view.screen.speeds, (std::vector<std::string>{"2x", "4x", "12x", "24x"}));
  EXPECT_EQ(view.screen.speed, 3) << "no speed used before: the last";

  // Stored after the page was shown, yet it takes effect on the next selection: 4 is found at
  // index 2 of {1, 2, 4, 8}, where the fallback to the last entry would give 3.
  settings.SetInt("WriteOptions", "WriteSpeed", 4);
  page.OnRecorderSelected(0);
  EXPECT_EQ(view.screen.speeds, (std::vector<std::string>{"1x", "2x", "4x", "8x"}));
  EXPECT_EQ(view.screen.speed, 2) << "the speed used last";
}

TEST_F(WriteOptionsThreads, OptionsStartFromTheirDefaultsAndAreStoredOnLeaving) {
  // The list goes beyond 16x so that the automatic choice can be told from a fallback to the last
  // entry, 24x.
  auto r = Recorder(2, 5, "NOBODY  CD-RW 8X", {1, 2, 4, 8, 16, 24});
  Add(r);
  Show(page);
  // Defaults: disc-at-once, no simulation, no caching, automatic; a 500 MHz
  // processor of family 6 gives 16x.
  EXPECT_TRUE(view.screen.autoOptions);
  EXPECT_TRUE(view.screen.dao);
  EXPECT_FALSE(view.screen.simulation);
  EXPECT_FALSE(view.screen.bufferData);
  EXPECT_EQ(view.screen.speeds[static_cast<size_t>(view.screen.speed)], "16x");
  EXPECT_FALSE(view.screen.speedsEnabled);
  EXPECT_FALSE(view.screen.daoEnabled);

  page.OnOptionChanged(tesmond::pages::WriteOption::kSimulation, true);
  ASSERT_TRUE(page.OnKillActive(true));
  EXPECT_EQ(state.recorder.get(), static_cast<zelk::IRecorder*>(r.get()));
  const zelk::WriteSettings& w = state.settings;
  EXPECT_EQ(w.bufferSize, 16777216u);
  EXPECT_EQ(w.speed, 16u);
  EXPECT_EQ(w.simulation, 1);
  EXPECT_EQ(w.dao, 1);
  EXPECT_EQ(w.noEject, 0);
  EXPECT_FALSE(state.bufferData);
  // The whole map is compared, so an extra or missing key fails too. WriteSpeed holds the speed
  // itself, 16, not its list index 4, which would mean another speed on another recorder.
  EXPECT_EQ(settings.values, (std::map<std::string, int32_t>{{"WriteOptions\\AutoOptions", 1},
                                                             {"WriteOptions\\BufferData", 0},
                                                             {"WriteOptions\\Dao", 1},
                                                             {"WriteOptions\\Host", 2},
                                                             {"WriteOptions\\Simulation", 1},
                                                             {"WriteOptions\\Tid", 5},
                                                             {"WriteOptions\\WriteSpeed", 16}}));
}

TEST_F(WriteOptionsThreads, AutomaticOptionsFollowTheProcessor) {
  // The clock alone does not decide: 500 MHz gives 16x for family 6 but 3x for family 5. A clock
  // of 0 falls to 1x even for family 6.
  const struct {
    uint32_t mhz, family;
    int32_t speed;
  } cases[] = {{500, 6, 16}, {500, 5, 3}, {300, 5, 2}, {0, 6, 1}, {100, 4, 1}};
  for (const auto& c : cases) {
    zelk::CpuInfoRecord cpu{};
    cpu.mhz = c.mhz;
    cpu.family = c.family;
    EXPECT_EQ(tesmond::pages::AutoSpeed(cpu), c.speed) << c.mhz << " MHz, family " << c.family;
  }
  manager->cpu.mhz = 300;
  manager->cpu.family = 5;
  Add(Recorder(0, 0, "NOBODY  CD-RW 8X", {4, 8}, false));
  Show(page);
  EXPECT_EQ(view.screen.speed, 0) << "no speed as slow as 2x: the first";
  // Caching follows the 2x worked out for the processor, not the 4x that had to be selected
  // because the recorder offers nothing slower.
  EXPECT_TRUE(view.screen.bufferData) << "below 3x every track is cached first";
  EXPECT_FALSE(view.screen.dao) << "the recorder cannot write disc-at-once";

  // By hand: the choices open up, but disc-at-once only where supported.
  page.OnAutoOptionsClicked(false);
  EXPECT_TRUE(view.screen.speedsEnabled);
  EXPECT_TRUE(view.screen.bufferDataEnabled);
  EXPECT_FALSE(view.screen.daoEnabled);
}

TEST_F(WriteOptionsThreads, ARecorderWithoutDiscAtOnceUnchecksItWhenChosenByHand) {
  // The automatic choice keeps the disc-at-once box disabled for any recorder here, so it is
  // turned off to let the recorder's own ability show.
  settings.SetInt("WriteOptions", "AutoOptions", 0);
  Add(Recorder(0, 0, "NOBODY  CD-RW 8X"));
  Add(Recorder(0, 1, "OLDONE  CDR-2", {1, 2}, false));
  Show(page);
  EXPECT_TRUE(view.screen.dao);
  EXPECT_TRUE(view.screen.daoEnabled);
  page.OnRecorderSelected(1);
  EXPECT_FALSE(view.screen.dao);
  EXPECT_FALSE(view.screen.daoEnabled);
}

TEST_F(WriteOptionsThreads, NoRecorderOffersTheSupportReportAndTheWayOnIsClosed) {
  view.boxes.answer = [](const std::string&) { return true; };
  Show(page);
  ASSERT_EQ(view.boxes.boxes.size(), 1u);
  EXPECT_EQ(view.boxes.boxes[0].text,
            "No compatible CD recorder found. Do you want to contact our support team?");
  ASSERT_EQ(state.reports.size(), 1u);
  EXPECT_FALSE(state.reports[0].ask);
  EXPECT_EQ(state.reports[0].thoughts, "Please send me a driver for my cd recorder");
  // The page tells why Write CD goes nowhere, and Next says it again.
  const std::string why =
      "No CD recorder was found, so no CD can be written. Connect a CD recorder and start again.";
  EXPECT_EQ(view.screen.problem, why);
  // Emptied so that the next check sees only what the refused Next adds, not the support question
  // from before.
  view.boxes.boxes.clear();
  EXPECT_FALSE(page.OnKillActive(true));
  EXPECT_EQ(view.boxes.Texts(), std::vector<std::string>{why});
  EXPECT_TRUE(page.OnKillActive(false));
}

// Back while the drives are still being enumerated: the support question is
// not put over the playlist page; it comes when the user returns.
TEST_F(WriteOptionsThreads, NoRecorderFoundAfterBackIsAskedAboutOnReturn) {
  // Show is not used here, as it would wait for the drives and the question would come before the
  // user could go back.
  page.OnSetActive();
  EXPECT_TRUE(page.OnKillActive(false));
  ASSERT_TRUE(ui.RunUntil([&] { return !page.IsEnumerating(); }));
  EXPECT_TRUE(view.boxes.boxes.empty());
  page.OnSetActive();
  EXPECT_EQ(view.boxes.Texts(),
            std::vector<std::string>{
                "No compatible CD recorder found. Do you want to contact our support team?"});
  EXPECT_EQ(manager->enumerations, 1);
}

// A recorder whose speeds are unknown is listed with the reason and cannot
// be chosen; nothing reaches the write settings.
TEST_F(WriteOptionsThreads, ARecorderWithoutKnownSpeedsCannotBeChosen) {
  auto unreadable = Recorder(0, 0, "BROKEN  CD-R");
  // Unlike unreadable information, unreadable capabilities keep the unit in the list, so it stays
  // at index 0 and can be selected.
  unreadable->capsReadable = false;
  Add(unreadable);
  Add(Recorder(0, 1, "NOSPEED CD-R", {}));
  Show(page);
  const struct {
    int index;
    const char* problem;
  } cases[] = {
      {0,
       "The capabilities of the CD recorder BROKEN  CD-R could not be read. Please choose "
       "another CD recorder."},
      {1,
       "The CD recorder NOSPEED CD-R does not offer any recording speed. Please choose another "
       "CD recorder."},
  };
  for (const auto& c : cases) {
    page.OnRecorderSelected(c.index);
    EXPECT_TRUE(view.screen.speeds.empty());
    // With no speeds there is no valid index, so -1 stands for no selection and must not be used
    // to index the list.
    EXPECT_EQ(view.screen.speed, -1);
    EXPECT_EQ(view.screen.problem, c.problem);
    view.boxes.boxes.clear();
    EXPECT_FALSE(page.OnKillActive(true));
    EXPECT_EQ(view.boxes.Texts(), std::vector<std::string>{c.problem});
  }
  // Both refused attempts to go on must leave before the first store; a partial write would show
  // up here as a recorder, a speed or a settings key.
  EXPECT_FALSE(state.recorder);
  EXPECT_EQ(state.settings.speed, 0u);
  EXPECT_TRUE(settings.values.empty());
}

}  // namespace
}  // namespace pages_test
