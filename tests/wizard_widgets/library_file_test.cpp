// The wizard library as a file: loaded by path, its exports bound by name,
// the engine library found beside it, and its windows shown in this
// program's Qt (the test closes each one as it comes).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include "wizard/core/tesmond_exports.h"

#include "widget_test_support.h"

namespace tesmond {
namespace {

namespace fs = std::filesystem;

struct WizardLibrary {
  void* handle = nullptr;
  TesmondInitFn init = nullptr;
  StartFlarexFn start = nullptr;
  FreeFlarexResultsFn free = nullptr;
  GetAboutMessageFn about = nullptr;
  SendBetaReportFn report = nullptr;
};

class WizardLibraryFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("wizard_library_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "config");
    setenv("VELMORIA_CONFIG_DIR", (root_ / "config").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VELMORIA_CONFIG_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // A folder holding a copy of the wizard library (and of the engine
  // library when asked), loaded from there. Never unloaded, as the launcher
  // keeps it.
  WizardLibrary Load(const std::string& folder, bool withEngine) {
    fs::create_directories(root_ / folder);
    const fs::path wizard = root_ / folder / "libtesmond.so";
    fs::copy_file(TESMOND_LIBRARY_FILE, wizard);
    if (withEngine)
      fs::copy_file(ZELK_LIBRARY_FILE, root_ / folder / "libzelk.so");
    WizardLibrary lib;
    lib.handle = dlopen(wizard.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
      ADD_FAILURE() << dlerror();
      return lib;
    }
    lib.init = reinterpret_cast<TesmondInitFn>(dlsym(lib.handle, "TesmondInit"));
    lib.start = reinterpret_cast<StartFlarexFn>(dlsym(lib.handle, "StartFlarex"));
    lib.free = reinterpret_cast<FreeFlarexResultsFn>(dlsym(lib.handle, "FreeFlarexResults"));
    lib.about = reinterpret_cast<GetAboutMessageFn>(dlsym(lib.handle, "GetAboutMessage"));
    lib.report = reinterpret_cast<SendBetaReportFn>(dlsym(lib.handle, "SendBetaReport"));
    EXPECT_TRUE(lib.init && lib.start && lib.free && lib.about && lib.report);
    return lib;
  }

  fs::path root_;
};

TEST_F(WizardLibraryFile, InitBindsTheEngineBesideItAndRunsTheWizard) {
  const WizardLibrary lib = Load("with_engine", true);
  ASSERT_TRUE(lib.init);
  EXPECT_EQ(lib.init(), 1);
  EXPECT_EQ(lib.init(), 1);

  const std::string wav = (root_ / "tone.wav").string();
  qt::testkit::WriteWav(wav, 1200);
  qt::testkit::ModalCloser closer;
  const char* files[] = {wav.c_str(), "/no/such/file.mp3"};
  StartFlarexParams params{};
  params.registryKey = "Velmoria\\LibraryTest";
  params.language = "English";
  params.fileCount = 2;
  params.files = files;
  params.appName = "Velmoria";
  params.aboutText = "About";
  for (int run = 0; run < 2; ++run) {
    FlarexResults* results = nullptr;
    lib.start(&params, &results);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(results->exitCode, 0);  // left with Exit
    EXPECT_EQ(results->reserved1, 0);
    EXPECT_EQ(results->reserved2, 0);
    lib.free(results);
  }
  FlarexResults* results = nullptr;
  lib.start(nullptr, &results);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->exitCode, 0);
  lib.free(results);
  lib.start(&params, nullptr);
  lib.free(nullptr);
  // Each run with the missing file names it before the wizard opens.
  const std::vector<std::string> run = {
      "box:Could not read file: /no/such/file.mp3: there is no such file",
      "frame:Velmoria: Edit Playlist"};
  EXPECT_EQ(closer.closed,
            (std::vector<std::string>{run[0], run[1], run[0], run[1], run[0], run[1]}));

  // The caller heads the About text with the application's name, so the
  // wizard's notices do not name it again.
  const std::string about = lib.about();
  EXPECT_TRUE(about.starts_with("Copyright")) << about;
  EXPECT_EQ(about.find("%APP%"), std::string::npos) << about;
  EXPECT_NE(about.find("libmpg123"), std::string::npos);
}

TEST_F(WizardLibraryFile, WithoutTheEngineBesideItInitFails) {
  const WizardLibrary lib = Load("alone", false);
  ASSERT_TRUE(lib.init);
  qt::testkit::ModalCloser closer;
  // The engine library of the build folder is not taken from anywhere else.
  EXPECT_EQ(lib.init(), 0);
  StartFlarexParams params{};
  params.registryKey = "Velmoria\\LibraryTest";
  FlarexResults* results = nullptr;
  lib.start(&params, &results);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->exitCode, 0);
  lib.free(results);
  // The box names the engine's file, the loader's reason and what to do.
  const std::string engine = (root_ / "alone" / "libzelk.so").string();
  EXPECT_EQ(closer.closed,
            (std::vector<std::string>{
                "box:Could not load libzelk.so\n" + engine +
                    ": cannot open shared object file: No such file or directory\n"
                    "Keep libzelk.so beside libtesmond.so, or install the program again. In a "
                    "build, run the rivolet in the build's bin folder.",
                "box:Could not create ZELK Manager"}));
}

}  // namespace
}  // namespace tesmond
