#include <gtest/gtest.h>
#include <stdlib.h>

#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>

#include "widget_test_support.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/qt/main_dlg_window.h"
#include "wizard/qt/qt_windowing.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);

namespace tesmond::qt {
namespace {

using testkit::Find;

// Whole wizard runs through the application object with the real windows:
// the library folder and the settings are the test's own, no recorder is
// there, and the boxes the pages ask are answered by the test.
class FrameRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "frame_runner_XXXXXX";
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ + "/lib/lang");
    std::filesystem::create_directories(root_ + "/config");
    // No unit anywhere: the emulated layer with an empty unit list.
    setenv("ZELK_ASPI_LAYER", (root_ + "/no-such-layer.so").c_str(), 1);
    song_ = root_ + "/Opening Song.wav";
    testkit::WriteWav(song_, 1000);
  }
  void TearDown() override {
    unsetenv("ZELK_ASPI_LAYER");
    std::filesystem::remove_all(root_);
  }

  int32_t Run() {
    WizardServices s;
    s.createManager = &ZELK_CreateManager;
    s.frame = &runner_;
    s.dialogs = &dialogs_;
    s.libraryFolder = root_ + "/lib";
    s.settingsDirectory = root_ + "/config";
    CTesmondApp app(s);
    const char* files[] = {song_.c_str()};
    StartFlarexParams p{};
    p.registryKey = "Velmoria\\Runner";
    p.language = "English";
    p.fileCount = 1;
    p.files = files;
    p.appName = "Velmoria Burner";
    p.aboutText = "About Velmoria";
    return app.RunWizard(p);
  }

  std::string root_;
  std::string song_;
  QtFrameRunner runner_;
  SilentDialogs dialogs_;
};

TEST_F(FrameRunnerTest, TheWizardOpensOnThePlaylistAndExitEndsIt) {
  bool seen = false;
  testkit::WhenModal([&](QWidget* modal) {
    seen = true;
    EXPECT_EQ(modal->objectName(), "CMainDlg");
    EXPECT_EQ(modal->windowTitle(), "Velmoria Burner: Edit Playlist");
    // Boxes take the caller's name as their caption. It is the application's
    // name and not a display name: the window system would add a display
    // name to every title once more ("Velmoria Burner: Edit Playlist —
    // Velmoria Burner").
    EXPECT_EQ(QApplication::applicationDisplayName().toStdString(), "Velmoria Burner");
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), "Velmoria Burner");
    auto* list = Find<QTreeWidget>(modal, "ctrl1006");
    if (list && list->topLevelItemCount() == 1)
      EXPECT_EQ(list->topLevelItem(0)->text(1), "Opening Song");
    else
      ADD_FAILURE() << "the playlist does not show the file";
    QTest::mouseClick(Find<QPushButton>(modal, "ctrl1009"), Qt::LeftButton);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(seen);
}

TEST_F(FrameRunnerTest, NextLeadsToTheWriteOptionsWhichFindNoRecorder) {
  QString title;
  testkit::WhenModal([&](QWidget* frame) {
    QTest::mouseClick(Find<QPushButton>(frame, "ctrl1008"), Qt::LeftButton);
    // The drives are looked for on a thread; the support question follows.
    testkit::WhenModal(
        [&, frame](QWidget* question) {
          testkit::SaveShot(frame, QStringLiteral("frame_write_options.png"));
          question->close();
          title = frame->windowTitle();
          EXPECT_FALSE(Find<QPushButton>(frame, "ctrl1010")->text().isEmpty());
          QTest::mouseClick(Find<QPushButton>(frame, "ctrl1009"), Qt::LeftButton);
        },
        frame);
  });
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(title, "Velmoria Burner: Write Options");
}

}  // namespace
}  // namespace tesmond::qt
