// The autopilot of the window runs: over the launcher and the wizard library
// as built where there is no recorder, it ends the run with the write
// options' reason and answers the support question No; over a frame of its
// own making, it takes a refusal that comes right after Write CD as the
// outcome. Either way the run ends instead of waiting.
#include "tools/rivolet_autopilot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <string>

#include "launcher/rivolet_app.h"
#include "launcher/ui/qt_launcher_ui.h"
#include "tests/launcher/temp_folder.h"
#include "tests/launcher_ui/qt_test_app.h"
#include "tools/host_playlist/host_playlist_writer.h"

namespace {

namespace fs = std::filesystem;

TEST(AutopilotTest, WithoutARecorderTheRunEndsWithTheWriteOptionsReason) {
  rivolet_test::TestApplication();
  velmoria_test::TempFolder folder;
  fs::copy_file(BUILT_WIZARD_LIBRARY, folder.path() + "/libtesmond.so");
  fs::create_symlink(BUILT_ENGINE_LIBRARY, folder.path() + "/libzelk.so");
  // No unit anywhere: an ASPI layer that does not exist.
  setenv("ZELK_ASPI_LAYER", (folder.path() + "/no-such-layer.so").c_str(), 1);
  const std::string song = folder.path() + "/song.wav";
  // A WAV file of four frames of CD audio, silent.
  static constexpr uint8_t kWavHeader[] = {
      'R', 'I', 'F', 'F', 36 + 16, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',
      ' ', 16,  0,   0,   0,       1, 0,   2,   0,   0x44, 0xAC, 0,   0,   0x10, 0xB1,
      2,   0,   4,   0,   16,      0, 'd', 'a', 't', 'a',  16,   0,   0,   0};
  std::vector<uint8_t> wav(sizeof kWavHeader + 16, 0);
  std::copy(std::begin(kWavHeader), std::end(kWavHeader), wav.begin());
  std::string error;
  ASSERT_TRUE(host_playlist::WriteFile(song, wav, &error)) << error;
  host_playlist::Header header;
  header.basePath = folder.path() + "/list.qpl";
  ASSERT_TRUE(host_playlist::WriteFile(
      header.basePath,
      host_playlist::EncodePlaylist(header, {host_playlist::FileRecord("file://" + song)}), &error))
      << error;

  rivolet::ui::QtLauncherUi ui("");
  rivolet::LauncherServices services;
  services.ui = &ui;
  services.programDirectory = folder.path();
  services.settingsDirectory = folder.path() + "/config";
  services.keepWizardLoaded = true;
  rivolet::CRivoletApp app(services);
  rivolet_autopilot::Autopilot pilot(QString::fromStdString(folder.path() + "/shots"), false,
                                     /*settleMs=*/20, /*pollMs=*/5, /*giveUpMs=*/20000);
  EXPECT_EQ(app.InitInstance({"-p", header.basePath}), 0);
  unsetenv("ZELK_ASPI_LAYER");

  EXPECT_FALSE(pilot.recorded());
  EXPECT_EQ(pilot.refusal().toStdString(),
            "No CD recorder was found, so no CD can be written. Connect a CD recorder and start "
            "again.");
  ASSERT_EQ(pilot.boxTexts().size(), 1u);
  EXPECT_EQ(pilot.boxTexts()[0].toStdString(),
            "No compatible CD recorder found. Do you want to contact our support team?");
}

// The write status page refusing at once (the playlist does not fit on the
// disc): the outcome box comes before the autopilot has looked at the frame
// since Write CD, and must still count as the outcome, so the run ends.
TEST(AutopilotTest, AnOutcomeRightAfterThePageChangeEndsTheRun) {
  rivolet_test::TestApplication();
  velmoria_test::TempFolder folder;
  QDialog frame;
  frame.setObjectName("CMainDlg");
  auto* pages = new QStackedWidget(&frame);
  pages->setObjectName("ctrl1012");
  auto* options = new QWidget;
  options->setObjectName("CWriteOptionsDlg");
  auto* status = new QWidget;
  status->setObjectName("CWriteStatusDlg");
  pages->addWidget(options);
  pages->addWidget(status);
  auto* exit = new QPushButton("Exit", &frame);
  exit->setObjectName("ctrl1009");
  QObject::connect(exit, &QPushButton::clicked, &frame, &QDialog::accept);
  bool boxShown = false;
  QTimer::singleShot(0, [&] {
    pages->setCurrentWidget(status);
    boxShown = true;
    QMessageBox::warning(&frame, "Velmoria",
                         "The CD in the recorder only has space for 73 minutes.");
  });
  rivolet_autopilot::Autopilot pilot(QString::fromStdString(folder.path()), false,
                                     /*settleMs=*/20, /*pollMs=*/5, /*giveUpMs=*/5000);
  EXPECT_EQ(frame.exec(), QDialog::Accepted);
  EXPECT_TRUE(boxShown);
  EXPECT_FALSE(pilot.recorded());
  EXPECT_EQ(pilot.boxTexts().size(), 1u);
}

}  // namespace
