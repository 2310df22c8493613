// The launcher against the wizard library as it is built, windows and all:
// bound beside the launcher, with the engine library beside the wizard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/rivolet_app.h"
#include "launcher/ui/about_box.h"
#include "launcher/wizard_handover.h"
#include "tests/launcher/launcher_fakes.h"
#include "tests/launcher/temp_folder.h"
#include "tests/launcher_ui/qt_test_app.h"
#include "tools/host_playlist/host_playlist_writer.h"

namespace {

namespace fs = std::filesystem;
using rivolet_test::ScriptedUi;

// Answers each modal window the wizard opens: a message box with its default
// button, the wizard's frame with Exit, noting what each showed.
class WizardWindowAnswerer {
 public:
  WizardWindowAnswerer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }

  std::vector<std::string> boxTexts;
  std::vector<int> frameRows;  // rows of the playlist each frame showed

 private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      boxTexts.push_back(box->text().toStdString());
      if (QAbstractButton* button =
              box->defaultButton() ? box->defaultButton() : box->escapeButton())
        button->click();
      else
        box->close();
    } else if (modal && modal->objectName() == "CMainDlg") {
      auto* list = modal->findChild<QTreeWidget*>("ctrl1006");
      frameRows.push_back(list ? list->topLevelItemCount() : -1);
      if (auto* exit = modal->findChild<QPushButton*>("ctrl1009"))
        exit->click();
    }
  }

  QTimer timer_;
};

// Twenty blocks of silence in a WAV file.
void WriteWav(const std::string& path) {
  const uint32_t dataBytes = 20 * 2352;
  auto le = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
      out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
  le(wav, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt "))
    wav.push_back(static_cast<uint8_t>(c));
  le(wav, 16, 4);
  le(wav, 1, 2);
  le(wav, 2, 2);
  le(wav, 44100, 4);
  le(wav, 44100 * 4, 4);
  le(wav, 4, 2);
  le(wav, 16, 2);
  for (char c : std::string("data"))
    wav.push_back(static_cast<uint8_t>(c));
  le(wav, dataBytes, 4);
  wav.resize(wav.size() + dataBytes, 0);
  std::string error;
  ASSERT_TRUE(host_playlist::WriteFile(path, wav, &error)) << error;
}

struct LauncherRun {
  int result = -1;
  std::string aboutText;
};

LauncherRun RunLauncher(const std::string& folder, ScriptedUi& ui,
                        const std::vector<std::string>& arguments) {
  rivolet_test::RecordingShell shell;
  rivolet::LauncherServices services;
  services.ui = &ui;
  services.shell = &shell;
  services.programDirectory = folder;
  services.settingsDirectory = folder + "/config";
  // As the launcher itself does: the wizard library stays loaded.
  services.keepWizardLoaded = true;
  rivolet::CRivoletApp app(services);
  LauncherRun run;
  run.result = app.InitInstance(arguments);
  run.aboutText = app.GetAboutText();
  return run;
}

TEST(BuiltWizardTest, WithoutItsEngineTheWizardRefusesToStart) {
  rivolet_test::TestApplication();
  velmoria_test::TempFolder folder;
  // Copied: a library finds its neighbours by its real folder.
  fs::copy_file(BUILT_WIZARD_LIBRARY, folder.path() + "/libtesmond.so");
  ScriptedUi ui;
  WizardWindowAnswerer answerer;
  EXPECT_EQ(RunLauncher(folder.path(), ui, {}).result, 1);
  // The wizard told why itself, with the loader's reason and what to do,
  // then the launcher told its own failure.
  ASSERT_EQ(answerer.boxTexts.size(), 1u);
  EXPECT_TRUE(answerer.boxTexts[0].starts_with(
      "Could not load libzelk.so\n" + folder.path() +
      "/libzelk.so: cannot open shared object file: No such file or directory\n"
      "Keep libzelk.so beside libtesmond.so"))
      << answerer.boxTexts[0];
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_TRUE(
      ui.errors[0].starts_with("Could not load libtesmond.so\n"
                               "it could not load its engine library libzelk.so\n"
                               "Keep libtesmond.so, libzelk.so"))
      << ui.errors[0];
  EXPECT_EQ(ui.dialogsShown, 0);
}

TEST(BuiltWizardTest, ThePlaylistsFilesReachTheWizardsWindow) {
  rivolet_test::TestApplication();
  velmoria_test::TempFolder folder;
  fs::copy_file(BUILT_WIZARD_LIBRARY, folder.path() + "/libtesmond.so");
  fs::create_symlink(BUILT_ENGINE_LIBRARY, folder.path() + "/libzelk.so");
  const std::string music = folder.path() + "/music";
  fs::create_directories(music);
  WriteWav(music + "/01 one.wav");
  WriteWav(music + "/02 two.wav");
  host_playlist::Header header;
  header.basePath = folder.path() + "/list.qpl";
  std::string error;
  ASSERT_TRUE(host_playlist::WriteFile(
      header.basePath,
      host_playlist::EncodePlaylist(header,
                                    {host_playlist::FileRecord("file://" + music + "/01 one.wav"),
                                     host_playlist::FolderRecord(music),
                                     host_playlist::FileRecord("file://" + music + "/02 two.wav"),
                                     host_playlist::FileRecord("http://radio/s.mp3")}),
      &error))
      << error;

  ScriptedUi ui;
  ui.steps = {{rivolet::kChoiceAudioCd, rivolet::kSelectionNext}};
  WizardWindowAnswerer answerer;
  const LauncherRun run = RunLauncher(folder.path(), ui, {"-p", header.basePath});
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(ui.errors.empty());
  // The wizard's frame showed both files and ended with Exit, which ends
  // the launcher too.
  EXPECT_EQ(answerer.frameRows, std::vector<int>{2});
  EXPECT_EQ(ui.dialogsShown, 1);
  // The title heads the About text once, and the wizard's notices follow.
  EXPECT_TRUE(run.aboutText.starts_with("Velmoria Flarex! AudioCD\nCopyright")) << run.aboutText;
  EXPECT_EQ(run.aboutText.find("Velmoria Flarex! AudioCD", 1), std::string::npos) << run.aboutText;
  EXPECT_EQ(run.aboutText.find("%APP%"), std::string::npos) << run.aboutText;
}

// The launcher as it is built: everything it loads lies beside it in the
// build's bin folder, so it runs from there.
TEST(BuiltWizardTest, TheLauncherRunsFromTheBuildsBinFolder) {
  rivolet_test::TestApplication();
  const std::string bin = VELMORIA_BIN_DIR;
  for (const char* file :
       {"rivolet", "libtesmond.so", "libzelk.so", "libzelk_aspi_sg.so", "libzelk_aspi_emu.so",
        "MSG/SCSI.MSG", "velmoria-burn", "make-host-playlist", "rivolet-autopilot"})
    EXPECT_TRUE(fs::is_regular_file(bin + "/" + file)) << file;

  velmoria_test::TempFolder folder;
  WriteWav(folder.path() + "/one.wav");
  host_playlist::Header header;
  header.basePath = folder.path() + "/list.qpl";
  std::string error;
  ASSERT_TRUE(host_playlist::WriteFile(
      header.basePath,
      host_playlist::EncodePlaylist(
          header, {host_playlist::FileRecord("file://" + folder.path() + "/one.wav")}),
      &error))
      << error;
  ScriptedUi ui;
  ui.steps = {{rivolet::kChoiceAudioCd, rivolet::kSelectionNext}};
  WizardWindowAnswerer answerer;
  rivolet_test::RecordingShell shell;
  rivolet::LauncherServices services;
  services.ui = &ui;
  services.shell = &shell;
  services.programDirectory = bin;
  services.settingsDirectory = folder.path() + "/config";
  services.keepWizardLoaded = true;
  rivolet::CRivoletApp app(services);
  EXPECT_EQ(app.InitInstance({"-p", header.basePath}), 0);
  EXPECT_TRUE(ui.errors.empty()) << ui.errors[0];
  EXPECT_TRUE(answerer.boxTexts.empty()) << answerer.boxTexts[0];
  EXPECT_EQ(answerer.frameRows, std::vector<int>{1});

  // The launcher's About box with the built wizard's text, pictured for the
  // record.
  rivolet::ui::AboutBox about(app.GetAboutText(), std::string(rivolet::kAppTitle), nullptr);
  about.show();
  const std::string shots = VELMORIA_BUILD_DIR "/launcher_ui";
  fs::create_directories(shots);
  EXPECT_TRUE(about.grab().save(QString::fromStdString(shots + "/about.png")));
}

}  // namespace
