#include "launcher/ui/selection_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/ui/about_box.h"
#include "launcher/ui/qt_launcher_ui.h"
#include "platform/dynamic_library.h"
#include "tests/launcher/fake_wizard/fake_wizard.h"
#include "tests/launcher/temp_folder.h"
#include "tests/launcher_ui/qt_test_app.h"

// The font configuration that Qt loads for its first window keeps a few
// blocks for the life of the process, outside anything a test can free.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  // The leak checker looks this hook up by its exact C name, hence the C linkage and default
  // visibility. The line hides leaks whose call stack passes through a module of that name; leaks
  // elsewhere are still reported.
  return "leak:libfontconfig.so\n";
}

namespace {

using rivolet::CSelectionDlg;
using rivolet::ui::ControlName;
using rivolet::ui::SelectionWindow;

template <typename Widget>
Widget* Find(QWidget* window, int id) {
  // The search goes through nested children and accepts subclasses, so QAbstractButton finds radio
  // and push buttons alike. It gives null when no child has both the name and the type.
  return window->findChild<Widget*>(ControlName(id));
}

// Runs `act` once the modal loop that the caller enters next is running.
void WhenModal(std::function<void(QWidget*)> act) {
  // A zero timer fires only when an event loop runs, so this must be called before the modal call,
  // never after it. The function is captured by copy because the parameter is gone by then.
  QTimer::singleShot(0, [act] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    act(modal);
  });
}

class SelectionWindowTest : public ::testing::Test {
 protected:
  // Qt needs its application object before the first widget, and SetUp runs before the test body
  // builds one.
  void SetUp() override { rivolet_test::TestApplication(); }

  // Declared before dialog_, whose help callback writes here: members are destroyed in reverse
  // order, so the callback's target outlives it.
  std::vector<std::string> topics_;
  CSelectionDlg dialog_{"Velmoria Flarex! AudioCD\nAbout text",
                        [this](std::string_view topic) { topics_.emplace_back(topic); }};
};

TEST_F(SelectionWindowTest, ShowsTheDialogsTextsOnItsControls) {
  SelectionWindow window(dialog_, QIcon());
  const rivolet::SelectionTexts texts = dialog_.GetTexts();
  EXPECT_EQ(window.windowTitle().toStdString(), texts.title);
  const std::pair<int, std::string> labels[] = {{rivolet::kCtrlQuestion, texts.question},
                                                {rivolet::kCtrlAudioDesc, texts.audioDesc},
                                                {rivolet::kCtrlMp3DataDesc, texts.mp3DataDesc}};
  for (const auto& [id, text] : labels) {
    auto* label = Find<QLabel>(&window, id);
    ASSERT_NE(label, nullptr) << id;
    EXPECT_EQ(label->text().toStdString(), text) << id;
  }
  const std::pair<int, std::string> buttons[] = {{rivolet::kCtrlAudioCd, texts.audio},
                                                 {rivolet::kCtrlMp3DataCd, texts.mp3Data},
                                                 {rivolet::kCtrlNext, texts.next},
                                                 {rivolet::kCtrlExit, texts.exit},
                                                 {rivolet::kCtrlHelp, texts.help}};
  for (const auto& [id, text] : buttons) {
    // The list mixes radio and push buttons, so the lookup uses their common base class.
    auto* button = Find<QAbstractButton>(&window, id);
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->text().toStdString(), text) << id;
  }
  EXPECT_TRUE(Find<QRadioButton>(&window, rivolet::kCtrlAudioCd)->isChecked());
  EXPECT_TRUE(Find<QPushButton>(&window, rivolet::kCtrlNext)->isDefault());

  window.show();
  const QString folder = QStringLiteral(VELMORIA_BUILD_DIR "/launcher_ui");
  QDir().mkpath(folder);
  // Only the saving is checked; what the picture shows is left to a person.
  EXPECT_TRUE(window.grab().save(folder + "/selection.png"));
}

TEST_F(SelectionWindowTest, NextKeepsTheChoiceAndExitOrClosingLeaves) {
  {
    SelectionWindow window(dialog_, QIcon());
    WhenModal([](QWidget* modal) {
      Find<QRadioButton>(modal, rivolet::kCtrlMp3DataCd)->click();
      Find<QPushButton>(modal, rivolet::kCtrlNext)->click();
    });
    EXPECT_EQ(window.Run(), rivolet::kSelectionNext);
    EXPECT_EQ(dialog_.GetChoice(), rivolet::kChoiceMp3DataCd);
  }
  {
    // Shown again, it starts from the choice made before.
    SelectionWindow window(dialog_, QIcon());
    EXPECT_TRUE(Find<QRadioButton>(&window, rivolet::kCtrlMp3DataCd)->isChecked());
    WhenModal([](QWidget* modal) {
      Find<QRadioButton>(modal, rivolet::kCtrlAudioCd)->click();
      Find<QPushButton>(modal, rivolet::kCtrlExit)->click();
    });
    EXPECT_EQ(window.Run(), rivolet::kSelectionExit);
    // Audio was selected before Exit, yet the choice is still the one stored by the earlier Next:
    // selecting a radio button alone does not change the dialog.
    EXPECT_EQ(dialog_.GetChoice(), rivolet::kChoiceMp3DataCd);
  }
  {
    SelectionWindow window(dialog_, QIcon());
    WhenModal([](QWidget* modal) { modal->close(); });
    EXPECT_EQ(window.Run(), rivolet::kSelectionExit);
  }
  {
    SelectionWindow window(dialog_, QIcon());
    WhenModal([](QWidget* modal) { modal->findChild<QAction*>("systemMenuClose")->trigger(); });
    EXPECT_EQ(window.Run(), rivolet::kSelectionExit);
  }
}

// A held Enter repeats; the repeats press nothing, wherever the focus is,
// even after the toolkit's delayed click of a default button would have come.
// Only a fresh press chooses.
TEST_F(SelectionWindowTest, AHeldEnterPressesNothingOnlyAFreshPressGoesOn) {
  SelectionWindow window(dialog_, QIcon());
  bool openAfterRepeats = false;
  WhenModal([&openAfterRepeats](QWidget* modal) {
    auto enter = [](QWidget* to, bool repeat) {
      // The last argument marks the event as an auto-repeat, which is all that tells a held key
      // from a fresh press here.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                      repeat);
      QApplication::sendEvent(to, &press);
    };
    for (QWidget* to :
         {static_cast<QWidget*>(Find<QPushButton>(modal, rivolet::kCtrlNext)),
          static_cast<QWidget*>(Find<QRadioButton>(modal, rivolet::kCtrlAudioCd)), modal}) {
      for (int i = 0; i < 10; ++i)
        enter(to, true);
    }
    // Keeps events running for 300 ms, so that a click put off by a timer would land before the
    // window's state is read.
    QTest::qWait(300);
    // Noted inside the modal loop because the result of Run cannot tell: a repeat that pressed
    // Next would also give kSelectionNext.
    openAfterRepeats = modal->isVisible();
    // Sent to a radio button rather than to Next, so a fresh Enter must go on wherever the focus
    // is.
    enter(Find<QRadioButton>(modal, rivolet::kCtrlAudioCd), false);
  });
  EXPECT_EQ(window.Run(), rivolet::kSelectionNext);
  EXPECT_TRUE(openAfterRepeats);
}

TEST_F(SelectionWindowTest, HelpAndTheAboutBox) {
  SelectionWindow window(dialog_, QIcon());
  Find<QPushButton>(&window, rivolet::kCtrlHelp)->click();
  EXPECT_EQ(topics_, std::vector<std::string>{"#100"});

  std::string shown;
  WhenModal([&shown](QWidget* about) {
    EXPECT_EQ(about->objectName(), "CAboutDlg");
    shown = Find<QLabel>(about, rivolet::kCtrlAboutText)->text().toStdString();
    about->findChild<QPushButton*>("ctrlOK")->click();
  });
  // Triggering the action blocks until the About box closes, so its answer was queued above and
  // the text is copied out while the box is still open.
  window.findChild<QAction*>("systemMenu16")->trigger();
  EXPECT_EQ(shown, "Velmoria Flarex! AudioCD\nAbout text");
}

TEST_F(SelectionWindowTest, MessageBoxesCarryTheTitleAndTheAnswer) {
  rivolet::ui::QtLauncherUi ui("");
  for (const bool yes : {true, false}) {
    std::string caption;
    WhenModal([&caption, yes](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle().toStdString();
      box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    // The box runs its own loop inside this call, so the references captured above are still alive
    // when the click comes.
    EXPECT_EQ(ui.AskYesNo("Download it?"), yes);
    EXPECT_EQ(caption, "Velmoria Flarex! AudioCD");
  }
  std::string text;
  WhenModal([&text](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text().toStdString();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->button(QMessageBox::Ok)->click();
  });
  ui.ShowError("Could not load Tesmond.dll");
  EXPECT_EQ(text, "Could not load Tesmond.dll");
}

TEST_F(SelectionWindowTest, TheLauncherRunsThroughItsWindows) {
  velmoria_test::TempFolder folder;
  std::filesystem::create_symlink(FAKE_WIZARD_FULL, folder.path() + "/libtesmond.so");
  // The launcher loads the same file through the link, and the loader maps one file only once, so
  // both see the same state. This hold also keeps that state readable after the launcher lets go
  // of its own.
  platform::DynamicLibrary control;
  ASSERT_TRUE(control.Load(FAKE_WIZARD_FULL)) << control.error();
  FakeWizardState& wizard = *control.Get<FakeWizardStateFn>("FakeWizard")();
  // The state belongs to the library rather than to this test, so whatever earlier use left there
  // is cleared before the script is set.
  wizard = FakeWizardState{};
  // Back from the wizard's first page, then Exit in the selection dialog.
  wizard.exitCodes = {2};

  rivolet::ui::QtLauncherUi ui("");
  rivolet::LauncherServices services;
  services.ui = &ui;
  services.programDirectory = folder.path();
  services.settingsDirectory = folder.path() + "/config";
  services.keepWizardLoaded = false;
  rivolet::CRivoletApp app(services);
  int shown = 0;
  // Answers one showing and queues itself again after the first: showing 1 clicks Next, the wizard
  // returns 2, showing 2 clicks Exit. It captures itself by reference, so it must stay in scope
  // until InitInstance returns.
  std::function<void()> answer = [&] {
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      ASSERT_NE(modal, nullptr);
      ASSERT_EQ(modal->objectName(), "CSelectionDlg");
      ++shown;
      Find<QPushButton>(modal, shown == 1 ? rivolet::kCtrlNext : rivolet::kCtrlExit)->click();
      if (shown == 1)
        answer();
    });
  };
  answer();
  EXPECT_EQ(app.InitInstance({}), 0);
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(wizard.runs.size(), 1u);
  EXPECT_EQ(wizard.runs[0].appName, "Velmoria Flarex! AudioCD");
  EXPECT_EQ(wizard.freed, 1);
}

}  // namespace
