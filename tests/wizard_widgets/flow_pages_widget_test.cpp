// The write options and write status windows over their page logic, in a
// frame, with a recorder and a drive of the test's own making.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>

#include "widget_test_support.h"
#include "wizard/fake_engine.h"
#include "wizard/pages/fake_drive.h"
#include "wizard/pages/page_test_support.h"
#include "wizard/qt/main_dlg_window.h"
#include "wizard/qt/message_boxes.h"
#include "wizard/qt/qt_text.h"
#include "wizard/qt/write_options_page_widget.h"
#include "wizard/qt/write_status_page_widget.h"

namespace tesmond::qt {
namespace {

using testkit::Find;

class NoWriteControl final : public pages::IWriteControl {
 public:
  void SetStatusTarget(pages::IStatusTarget* t) override { target = t; }
  void SetWriteAbort(bool) override {}
  void SetPreparationAbort(bool) override {}
  int32_t GetFirstError() override { return 0; }
  void ClearFirstError() override {}
  bool IsBecomingReady(zelk::IRecorder*) override { return false; }
  pages::IStatusTarget* target = nullptr;
};

// A page before or after the write options, counting how often it became
// current.
class PlainPage final : public CMainPage {
 public:
  bool Create(IWizardFrame& frame) override {
    frame_ = &frame;
    return true;
  }
  std::string GetTitle() override { return "Velmoria: Plain"; }
  bool OnSetActive() override {
    frame_->ResetButtonTexts();
    ++activations;
    return true;
  }
  IWizardFrame* frame_ = nullptr;
  int activations = 0;
};

// Enter as the keyboard sends it to the window: a fresh press, or one of
// the repeats of a held key.
void SendEnter(QWidget* to, bool repeat) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
  QApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                    repeat);
  QApplication::sendEvent(to, &release);
}

class FlowPagesTest : public ::testing::Test {
 protected:
  FlowPagesTest() {
    manager_ = zelk::adopt(new tesmond::testkit::FakeManager);
    state_.manager = zelk::share(static_cast<zelk::IManager*>(manager_.get()));
  }
  void Open(QWidget* view, CMainPage* page) {
    window_ = std::make_unique<MainDlgWindow>(MainDlgServices{}, "Velmoria");
    window_->AddPage(view, page);
    window_->resize(640, 460);
    window_->Start();
    window_->show();
  }
  QPushButton* Button(int id) { return Find<QPushButton>(window_.get(), ControlName(id)); }
  // The write options page over one recorder with an empty disc, once its
  // drives are enumerated.
  WriteOptionsPageWidget* OpenEnumeratedWriteOptions() {
    recorder_ =
        zelk::adopt(new pages_test::FakeRecorder([](int) { return pages_test::Medium::kEmpty; }));
    manager_->recorders.push_back(zelk::share(static_cast<zelk::IRecorder*>(recorder_.get())));
    auto* page = new WriteOptionsPageWidget(state_, settings_);
    Open(page, page);
    EXPECT_TRUE(QTest::qWaitFor([page] { return !page->presenter()->IsEnumerating(); }, 5000));
    return page;
  }

  zelk::Ref<tesmond::testkit::FakeManager> manager_;
  pages_test::FakeWizardState state_;
  pages_test::MemorySettings settings_;
  NoWriteControl control_;
  zelk::Ref<pages_test::FakeRecorder> recorder_;
  std::unique_ptr<MainDlgWindow> window_;
};

TEST_F(FlowPagesTest, WriteOptionsListTheRecordersAndTheirSpeeds) {
  auto recorder =
      zelk::adopt(new pages_test::FakeRecorder([](int) { return pages_test::Medium::kEmpty; }));
  recorder->host = 1;
  recorder->target = 3;
  manager_->recorders.push_back(zelk::share(static_cast<zelk::IRecorder*>(recorder.get())));
  settings_.values["WriteOptions\\AutoOptions"] = 0;
  auto* page = new WriteOptionsPageWidget(state_, settings_);
  Open(page, page);
  auto* recorders = Find<QComboBox>(page, "ctrl1011");
  QTRY_COMPARE_WITH_TIMEOUT(recorders->count(), 1, 5000);
  EXPECT_EQ(recorders->itemText(0), "[1:3] NOBODY  CD-RW 8X");
  auto* speeds = Find<QComboBox>(page, "ctrl1013");
  ASSERT_EQ(speeds->count(), 4);
  EXPECT_EQ(speeds->currentText(), "8x");
  EXPECT_TRUE(speeds->isEnabled());
  EXPECT_EQ(Find<QLabel>(page, "ctrl1012")->text(), "CD Recorder:");
  EXPECT_EQ(Find<QGroupBox>(page, "ctrl1032")->title(), "Advanced Options:");
  EXPECT_EQ(window_->windowTitle(), "Velmoria: Write Options");
  EXPECT_EQ(Button(1008)->text(), "Write CD >");

  // Automatic options take the speed and the caching choice out of the
  // user's hands.
  auto* autoOptions = Find<QCheckBox>(page, "ctrl1018");
  QTest::mouseClick(autoOptions, Qt::LeftButton);
  EXPECT_TRUE(autoOptions->isChecked());
  EXPECT_FALSE(speeds->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(page, "ctrl1017")->isEnabled());
  testkit::SaveShot(window_.get(), QStringLiteral("frame_write_options_recorder.png"));
}

// A problem names the unit by what it calls itself: shown as written, never
// read as markup.
TEST_F(FlowPagesTest, TheWriteOptionsProblemNamesTheUnitAsWritten) {
  WriteOptionsPageWidget* page = OpenEnumeratedWriteOptions();
  pages::WriteOptionsScreen screen = page->presenter()->screen();
  screen.problem =
      "The CD recorder <a href='http://example.com/'>ACME</a> &amp; co does not "
      "offer any recording speed.";
  page->Render(screen);
  auto* problem = Find<QLabel>(page, "problem");
  EXPECT_EQ(problem->text().toStdString(), screen.problem);
  EXPECT_EQ(problem->textFormat(), Qt::PlainText);
}

// Back while the drives are still being enumerated: the frame hides the page,
// and its please-wait box and wait cursor go with it instead of staying over
// the playlist; they come back with the page.
TEST_F(FlowPagesTest, ThePleaseWaitBoxOfWriteOptionsGoesWithItsPage) {
  WriteOptionsPageWidget* page = OpenEnumeratedWriteOptions();
  const auto box = [&] { return window_->findChild<PleaseWaitBox*>(); };
  page->ShowPleaseWait("Please wait ...\n\nEnumerating Drives", "&Cancel", false);
  ASSERT_NE(box(), nullptr);
  EXPECT_TRUE(box()->isVisible());
  page->hide();
  EXPECT_TRUE(!box() || !box()->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  page->show();
  ASSERT_NE(box(), nullptr);
  EXPECT_TRUE(box()->isVisible());
  page->ClosePleaseWait();
  EXPECT_EQ(box(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Enter is Next on the plain pages, but a held key never writes a disc: its
// repeats press nothing, so the press that left the first page does not go on
// to the write options' "Write CD >", and there even a fresh Enter starts no
// write. A click does.
TEST_F(FlowPagesTest, AHeldEnterLeavesOnePageAndNeverStartsTheWrite) {
  recorder_ =
      zelk::adopt(new pages_test::FakeRecorder([](int) { return pages_test::Medium::kEmpty; }));
  manager_->recorders.push_back(zelk::share(static_cast<zelk::IRecorder*>(recorder_.get())));
  PlainPage first;
  PlainPage written;
  auto* options = new WriteOptionsPageWidget(state_, settings_);
  window_ = std::make_unique<MainDlgWindow>(MainDlgServices{}, "Velmoria");
  auto* firstView = new QLabel(QStringLiteral("first"));
  window_->AddPage(firstView, &first);
  window_->AddPage(options, options);
  window_->AddPage(new QLabel(QStringLiteral("write")), &written);
  window_->Start();
  window_->show();
  auto focused = [this] {
    QWidget* page =
        Find<QStackedWidget>(window_.get(), ControlName(kCtrlPlaceholder))->currentWidget();
    return page->focusWidget() ? page->focusWidget() : page;
  };

  for (int i = 0; i < 20; ++i)
    SendEnter(focused(), true);
  EXPECT_EQ(window_->frame().current(), 0) << "repeats alone pressed Next";

  SendEnter(focused(), false);
  ASSERT_EQ(window_->frame().current(), 1);
  ASSERT_TRUE(QTest::qWaitFor([options] { return !options->presenter()->IsEnumerating(); }, 5000));
  for (int i = 0; i < 20; ++i)
    SendEnter(focused(), true);
  SendEnter(focused(), false);
  QTest::qWait(50);
  EXPECT_EQ(window_->frame().current(), 1);
  EXPECT_EQ(written.activations, 0);
  EXPECT_EQ(Button(1008)->text(), "Write CD >");

  QTest::mouseClick(Button(1008), Qt::LeftButton);
  EXPECT_EQ(window_->frame().current(), 2);
  EXPECT_EQ(written.activations, 1);
}

// The frame with the write pages opens at their size (at least the usual
// one) on its screen; on a screen too small for them the pages give way,
// never the buttons.
TEST_F(FlowPagesTest, TheFrameFitsItsScreen) {
  window_ = std::make_unique<MainDlgWindow>(MainDlgServices{}, "Velmoria");
  auto* options = new WriteOptionsPageWidget(state_, settings_);
  window_->AddPage(options, options);
  auto* status = new WriteStatusPageWidget(state_, settings_, control_);
  window_->AddPage(status, status);
  window_->Start();
  window_->FitToScreen();
  window_->show();
  const QRect available = window_->screen()->availableGeometry();
  EXPECT_TRUE(available.contains(window_->geometry()));
  EXPECT_EQ(window_->size(),
            window_->sizeHint().expandedTo(QSize(720, 540)).boundedTo(available.size()));
  EXPECT_GE(window_->width(), options->sizeHint().width());

  const QRect small(0, 0, 480, 200);
  window_->setGeometry(FrameGeometry(window_->sizeHint(), small, QMargins()));
  EXPECT_EQ(window_->geometry(), small);
  for (int id : {1008, 1009, 1010, 1011}) {
    const QRect button(Button(id)->mapTo(window_.get(), QPoint(0, 0)), Button(id)->size());
    EXPECT_TRUE(window_->rect().contains(button)) << id;
  }
}

TEST_F(FlowPagesTest, WriteStatusAsksForADiscWithStopInPlaceOfExit) {
  auto recorder =
      zelk::adopt(new pages_test::FakeRecorder([](int) { return pages_test::Medium::kNone; }));
  state_.recorder = zelk::share(static_cast<zelk::IRecorder*>(recorder.get()));
  auto* page = new WriteStatusPageWidget(state_, settings_, control_);
  Open(page, page);
  EXPECT_EQ(window_->windowTitle(), "Velmoria: CD Recording Status");
  EXPECT_EQ(Find<QGroupBox>(page, "ctrl1021")->title(), "Status Messages:");
  EXPECT_FALSE(Button(1008)->isVisible());

  QWidget* box = nullptr;
  QTRY_VERIFY_WITH_TIMEOUT(
      (box = window_->findChild<QWidget*>(QStringLiteral("CPleaseInsertDlg"))) && box->isVisible(),
      5000);
  EXPECT_TRUE(Find<QLabel>(box, "ctrl1026")->text().contains("NOBODY  CD-RW 8X"));
  QTRY_COMPARE_WITH_TIMEOUT(Find<QLabel>(box, "ctrl1023")->text(),
                            QStringLiteral("There is no CD in the drive."), 5000);
  EXPECT_EQ(Button(1009)->text(), "Stop");
  EXPECT_FALSE(Button(1010)->isEnabled());
  testkit::SaveShot(window_.get(), QStringLiteral("frame_write_status.png"));

  QTest::mouseClick(Find<QPushButton>(box, "ctrl2"), Qt::LeftButton);
  auto* log = Find<QPlainTextEdit>(page, "ctrl1018");
  QTRY_VERIFY_WITH_TIMEOUT(log->toPlainText().contains("Preparation aborted by user"), 5000);
  EXPECT_TRUE(log->toPlainText().contains("Preparation started"));
  EXPECT_EQ(Button(1009)->text(), "&Exit");
  EXPECT_TRUE(Button(1010)->isEnabled());

  page->SetProgress(42);
  page->SetBuffer(130);
  EXPECT_EQ(Find<QProgressBar>(page, "ctrl1019")->value(), 42);
  EXPECT_EQ(Find<QProgressBar>(page, "ctrl1022")->value(), 100);
}

}  // namespace
}  // namespace tesmond::qt
