/*
 * Drives CMainDlg through its button, Enter, close, help and report handlers, with a fake view on
 * one side and three scripted pages on the other. Start wires these up and runs Init; after that a
 * test flips flags on a page, calls a handler, and reads the outcome from the dialog, the view and
 * the shared log. The pages append to that one log, so it shows the order of calls across pages as
 * well as within one. Flags that matter while pages are created have to be set before Start.
 */
#include "wizard/pages/main_dlg.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tesmond {
namespace {

// Keeps the latest value for a button or page and appends messages to a list. Reading a missing
// key with operator[] inserts false, so a test that must tell "hidden" from "not touched" has to
// use count().
class FakeFrameView final : public IMainDlgView {
 public:
  void SetButtonText(int which, const std::string& text) override { texts[which] = text; }
  void ShowButton(int which, bool visible) override { this->visible[which] = visible; }
  void EnableButton(int which, bool enable) override { enabled[which] = enable; }
  void EnableClose(bool enable) override { closeEnabled = enable; }
  void SetTitle(const std::string& t) override { title = t; }
  void ShowPage(int index, bool show) override { shown[index] = show; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowAbout(const std::string& text) override { about = text; }
  void EndDialog(int r) override { result = r; }

  std::map<int, std::string> texts;
  std::map<int, bool> visible, enabled, shown;
  bool closeEnabled = true;
  std::string title, about;
  std::vector<std::string> messages;
  int result = 0;
};

// A page that records what the frame asks of it.
class RecordingPage final : public CMainPage {
 public:
  // The log is held by reference and must outlive the page, which is why the fixture declares log
  // before a, b and c.
  RecordingPage(std::string name, std::vector<std::string>& log) : name_(name), log_(log) {}
  bool Create(IWizardFrame& frame) override {
    frame_ = &frame;
    return creatable;
  }
  std::string GetTitle() override { return "App: " + name_; }
  bool OnSetActive() override {
    log_.push_back(name_ + ".set");
    return true;
  }
  // The call is logged before the answer is given, so a refused attempt leaves an entry too.
  bool OnKillActive(bool forward) override {
    log_.push_back(name_ + (forward ? ".kill+" : ".kill-"));
    return leavable;
  }
  int GetNextPage() override { return next; }
  bool CanGoNext() override { return canGoNext; }
  void OnBack() override { log_.push_back(name_ + ".back"); }
  void OnNext() override { log_.push_back(name_ + ".next"); }
  void OnHelp() override { log_.push_back(name_ + ".help"); }
  void OnExit() override { log_.push_back(name_ + ".exit"); }

  IWizardFrame* frame_ = nullptr;
  bool creatable = true;
  bool leavable = true;
  bool canGoNext = true;
  // With -1 the dialog takes the following page, as from 0 to 1, and stays where it is when there
  // is none.
  int next = -1;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

class CountingInhibitor final : public ISleepInhibitor {
 public:
  void Inhibit() override { ++inhibits; }
  void Release() override { ++releases; }
  int inhibits = 0, releases = 0;
};

class MainDlgTest : public ::testing::Test {
 protected:
  MainDlgTest() : a("a", log), b("b", log), c("c", log) {}

  // Adds the pages as indexes 0, 1 and 2. They are created before this returns, so a test may use
  // a.frame_ right afterwards.
  void Start() {
    MainDlgServices s;
    s.showHelp = [this](const std::string& topic) { helpTopics.push_back(topic); };
    s.sendReport = [this] { ++reports; };
    s.aboutText = [] { return std::string("About Velmoria"); };
    s.inhibitor = &inhibitor;
    dlg = std::make_unique<CMainDlg>(view, s);
    for (RecordingPage* p : {&a, &b, &c})
      dlg->AddPage(p);
    dlg->Init();
    // Drops what opening the first page logged, so expected logs start with the test's own
    // actions.
    log.clear();
  }

  std::vector<std::string> log;
  RecordingPage a, b, c;
  FakeFrameView view;
  CountingInhibitor inhibitor;
  std::vector<std::string> helpTopics;
  int reports = 0;
  // Declared last and so destroyed first, while the view, pages and inhibitor it was given still
  // exist.
  std::unique_ptr<CMainDlg> dlg;
};

TEST_F(MainDlgTest, StartsOnTheFirstPageWithTheButtonTexts) {
  Start();
  EXPECT_EQ(dlg->current(), 0);
  EXPECT_EQ(view.title, "App: a");
  EXPECT_TRUE(view.shown[0]);
  EXPECT_EQ(view.texts[kButtonBack], "< &Back");
  EXPECT_EQ(view.texts[kButtonNext], "&Next >");
  EXPECT_EQ(view.texts[kButtonExit], "&Exit");
  EXPECT_EQ(view.texts[kButtonHelp], "&Help");
}

TEST_F(MainDlgTest, NextAndBackWalkThePagesThroughTheHistory) {
  Start();
  c.next = -1;
  a.next = 2;  // a page may skip one
  dlg->OnNextButton();
  EXPECT_EQ(dlg->current(), 2);
  EXPECT_EQ(log, (std::vector<std::string>{"a.kill+", "c.set"}));
  EXPECT_FALSE(view.shown[0]);
  EXPECT_EQ(view.title, "App: c");
  dlg->OnNextButton();  // no page after the last
  EXPECT_EQ(dlg->current(), 2);
  dlg->OnBackButton();
  EXPECT_EQ(dlg->current(), 0);
  // Going back takes the entry off the history, and it led to 0 rather than 1 because page 1 was
  // skipped.
  EXPECT_TRUE(dlg->history().empty());
  EXPECT_EQ(view.result, 0);
  // Back with an empty history ends the wizard with 1010.
  dlg->OnBackButton();
  EXPECT_EQ(view.result, kResultBack);
  EXPECT_EQ(dlg->current(), -1);
}

TEST_F(MainDlgTest, APageThatRefusesKeepsNextAndBackFromLeavingIt) {
  Start();
  a.canGoNext = false;
  dlg->OnNextButton();
  EXPECT_EQ(dlg->current(), 0);
  // CanGoNext is asked before OnKillActive: a refusal there leaves no kill entry in the log.
  EXPECT_TRUE(log.empty());
  a.canGoNext = true;
  a.leavable = false;
  dlg->OnNextButton();
  EXPECT_EQ(dlg->current(), 0);
  EXPECT_TRUE(dlg->history().empty());
  a.leavable = true;
  dlg->OnNextButton();
  b.leavable = false;
  dlg->OnBackButton();
  EXPECT_EQ(dlg->current(), 1);
  // A refused Back must leave the entry in place, or a later Back would have nowhere to return to.
  EXPECT_EQ(dlg->history(), (std::vector<int>{0}));
}

TEST_F(MainDlgTest, OverriddenButtonsGoToThePage) {
  Start();
  for (int bit : {kButtonExit, kButtonBack, kButtonNext, kButtonHelp})
    a.frame_->SetOverride(bit, true);
  dlg->OnNextButton();
  dlg->OnBackButton();
  dlg->OnExitButton();
  dlg->OnHelpButton();
  EXPECT_EQ(log, (std::vector<std::string>{"a.next", "a.back", "a.exit", "a.help"}));
  EXPECT_EQ(view.result, 0);
  a.frame_->SetOverride(kButtonHelp, false);
  a.frame_->SetHelpTopic("#200");
  // With the override gone, Help no longer reaches the page but passes the stored topic to the
  // showHelp service.
  dlg->OnHelpButton();
  EXPECT_EQ(helpTopics, (std::vector<std::string>{"#200"}));
}

TEST_F(MainDlgTest, EnterIsNextAndClosingIsExit) {
  Start();
  dlg->OnEnter();
  EXPECT_EQ(dlg->current(), 1);
  // Page b is current, yet the call goes through the frame given to a: what it changes belongs to
  // the dialog, not to one page.
  a.frame_->EnableButton(kButtonNext, false);
  dlg->OnEnter();
  EXPECT_EQ(dlg->current(), 1);

  // While the page handles Exit (a write runs), closing asks the page.
  a.frame_->SetOverride(kButtonExit, true);
  log.clear();
  dlg->OnClose();
  EXPECT_EQ(log, (std::vector<std::string>{"b.exit"}));
  EXPECT_EQ(view.result, 0);
  // A disabled Exit cannot be gone around by closing the window.
  a.frame_->EnableButton(kButtonExit, false);
  EXPECT_FALSE(view.closeEnabled);
  dlg->OnClose();
  EXPECT_EQ(log.size(), 1u);
  a.frame_->EnableButton(kButtonExit, true);
  // Leaving Exit out of the mask hides it and blocks closing even though Exit was just enabled
  // again.
  a.frame_->ShowButtons(kButtonBack);
  EXPECT_FALSE(view.closeEnabled);
  EXPECT_FALSE(view.visible[kButtonExit]);
  a.frame_->ShowButtons(kButtonExit | kButtonBack);
  EXPECT_TRUE(view.closeEnabled);

  a.frame_->SetOverride(kButtonExit, false);
  dlg->OnClose();
  EXPECT_EQ(view.result, kResultExit);
  EXPECT_EQ(log.back(), "b.kill-");
}

TEST_F(MainDlgTest, WritingKeepsTheComputerAwake) {
  Start();
  a.frame_->SetWriting(true);
  a.frame_->SetWriting(true);
  // Repeating the same state is not a new phase, so two calls with true give one Inhibit and one
  // call with false is enough to release it.
  EXPECT_EQ(inhibitor.inhibits, 1);
  a.frame_->SetWriting(false);
  EXPECT_EQ(inhibitor.releases, 1);
  EXPECT_FALSE(dlg->writing());
}

TEST_F(MainDlgTest, APageThatCannotBeMadeIsReportedAndShowsNothing) {
  b.creatable = false;
  Start();
  ASSERT_EQ(view.messages, (std::vector<std::string>{"Create Page failed"}));
  dlg->OnNextButton();
  EXPECT_EQ(dlg->current(), 1);
  // The failed page keeps its index and becomes current, but the view is not asked to show it.
  EXPECT_FALSE(view.shown.count(1));
  dlg->OnAbout();
  EXPECT_EQ(view.about, "About Velmoria");
  dlg->OnSendReport();
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace tesmond
