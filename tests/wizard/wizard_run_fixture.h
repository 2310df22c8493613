// A wizard run in a sandbox: the library folder, the settings store and the
// temporary folder are fresh folders of the test's own, the engine is the
// real one linked into the test, and the frame, the dialogs and the shell
// are fakes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "platform/clock.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/lang/language_pack_list.h"
#include "wizard_fakes.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);

namespace tesmond::testkit {

inline constexpr const char* kTestRegistryKey = "Velmoria\\Test";

class WizardRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine's processor clock measurement polls the time.
    clock_.SetAutoAdvance(1);
    root_ = std::filesystem::temp_directory_path() /
            ("wizard_run_" + std::to_string(::getpid()) + "_" + std::to_string(++serial_));
    std::filesystem::create_directories(root_ / "lib" / "lang");
    std::filesystem::create_directories(root_ / "config");
    std::filesystem::create_directories(root_ / "tmp");
    const char* tmp = std::getenv("TMPDIR");
    oldTmp_ = tmp ? tmp : "";
    hadTmp_ = tmp != nullptr;
    setenv("TMPDIR", TmpDir().c_str(), 1);
  }
  void TearDown() override {
    if (hadTmp_)
      setenv("TMPDIR", oldTmp_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    // The deliverable's pack list outlives the test: leave it empty.
    LanguagePacks().LoadFolder((root_ / "none").string());
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  WizardServices Services() {
    WizardServices s;
    s.createManager = &ZELK_CreateManager;
    s.frame = &frame_;
    s.dialogs = &dialogs_;
    s.shell = &shell_;
    s.libraryFolder = LibraryDir();
    s.settingsDirectory = (root_ / "config").string();
    s.timeText = [] { return std::string("TIME"); };
    return s;
  }

  // A start record over `files` as the launcher builds it.
  StartFlarexParams Params(const std::string& language = "English") {
    fileTexts_.clear();
    for (const std::string& f : files_)
      fileTexts_.push_back(f.c_str());
    language_ = language;
    StartFlarexParams p{};
    p.registryKey = kTestRegistryKey;
    p.language = language_.c_str();
    p.fileCount = static_cast<int32_t>(fileTexts_.size());
    p.files = fileTexts_.data();
    p.largeIcon = "/icons/big.png";
    p.smallIcon = nullptr;
    p.appName = "Velmoria Burner";
    p.aboutText = "About Velmoria";
    return p;
  }

  std::string LibraryDir() const { return (root_ / "lib").string(); }
  std::string TmpDir() const { return (root_ / "tmp").string(); }
  std::string WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const {
    const std::filesystem::path path = root_ / relative;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::vector<std::string> TmpFiles() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(root_ / "tmp"))
      out.push_back(e.path().string());
    return out;
  }

  platform::FakeClock clock_{50000};
  platform::ScopedClock scopedClock_{clock_};
  std::filesystem::path root_;
  FakeFrame frame_;
  FakeDialogs dialogs_;
  FakeShell shell_;
  std::vector<std::string> files_;

 private:
  static inline int serial_ = 0;
  std::vector<const char*> fileTexts_;
  std::string language_;
  std::string oldTmp_;
  bool hadTmp_ = false;
};

}  // namespace tesmond::testkit
