// The launcher against the wizard library as it is built: bound beside the
// launcher, with the engine library beside the wizard; the wizard's windows
// share this program's Qt, and the test closes them as they come.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "launcher/rivolet_app.h"
// The launcher's bench also serves tests with stand-in wizards; this program
// has none.
#define FAKE_WIZARD_ROOT ""
#include "tests/launcher/launcher_test_bench.h"
#include "widget_test_support.h"

namespace {

using rivolet_test::ScriptedUi;

struct LauncherRun {
  int result = -1;
  std::string aboutText;
};

LauncherRun RunLauncher(const std::string& folder, ScriptedUi& ui) {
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
  run.result = app.InitInstance({"-p", folder + "/missing.qpl"});
  run.aboutText = app.GetAboutText();
  return run;
}

TEST(BuiltWizardTest, TheLauncherBindsTheWizardAndItsEngineBesideIt) {
  tesmond::qt::testkit::ModalCloser closer;
  velmoria_test::TempFolder without;
  std::filesystem::copy_file(TESMOND_LIBRARY_FILE, without.path() + "/libtesmond.so");
  // Without its engine the wizard refuses to start: a failed load.
  {
    ScriptedUi ui;
    EXPECT_EQ(RunLauncher(without.path(), ui).result, 1);
    EXPECT_EQ(ui.errors, std::vector<std::string>{"Could not load Tesmond.dll"});
    EXPECT_EQ(ui.dialogsShown, 0);
  }

  velmoria_test::TempFolder with;
  // Copied: a library finds its neighbours by its real path.
  std::filesystem::copy_file(TESMOND_LIBRARY_FILE, with.path() + "/libtesmond.so");
  std::filesystem::create_symlink(ZELK_LIBRARY_FILE, with.path() + "/libzelk.so");
  ScriptedUi ui;
  ui.steps = {{rivolet::kChoiceAudioCd, rivolet::kSelectionNext}};
  const LauncherRun run = RunLauncher(with.path(), ui);
  // The wizard told why it could not start, and later showed its frame.
  ASSERT_EQ(closer.closed.size(), 2u);
  EXPECT_EQ(closer.closed[0], "box:Could not load ZELK.dll");
  EXPECT_TRUE(closer.closed[1].starts_with("frame:")) << closer.closed[1];
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(ui.errors.empty());
  // The wizard ran and ended without Back: the launcher ends with it.
  EXPECT_EQ(ui.dialogsShown, 1);
  EXPECT_TRUE(run.aboutText.starts_with("Velmoria Flarex! AudioCD\n")) << run.aboutText;
  EXPECT_EQ(run.aboutText.find("%APP%"), std::string::npos) << run.aboutText;
}

}  // namespace
