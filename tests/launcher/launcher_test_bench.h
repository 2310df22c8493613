// The launcher's surroundings for its tests: a program folder with a stand-in
// wizard library and language packs, a settings store, and the scripted user
// and recording shell of launcher_fakes.h.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "launcher/rivolet_app.h"
#include "platform/dynamic_library.h"
#include "platform/settings_store.h"
#include "tests/launcher/fake_wizard/fake_wizard.h"
#include "tests/launcher/launcher_fakes.h"
#include "tests/launcher/temp_folder.h"
#include "tests/wizard/lang_pack_builder.h"

namespace rivolet_test {

class LauncherBench {
 public:
  // `variant` names the stand-in wizard library put beside the launcher
  // ("full", "no_about", "no_init", "init_fails", "no_start"); empty puts
  // none there.
  explicit LauncherBench(const std::string& variant = "full")
      : programDir_(root_.path() + "/app"),
        settingsDir_(root_.path() + "/config"),
        store_(settingsDir_) {
    std::filesystem::create_directories(programDir_ + "/lang");
    std::filesystem::create_directories(settingsDir_);
    if (!variant.empty()) {
      const std::string library = std::string(FAKE_WIZARD_ROOT) + "/" + variant + "/libtesmond.so";
      std::filesystem::create_symlink(library, programDir_ + "/libtesmond.so");
      // A second hold on the same library, to read what the launcher's
      // loaded copy recorded.
      if (control_.Load(library))
        if (auto state = control_.Get<FakeWizardStateFn>("FakeWizard"))
          state_ = state();
      if (state_)
        *state_ = FakeWizardState{};
    }
  }

  const std::string& programDir() const { return programDir_; }
  const std::string& root() const { return root_.path(); }
  platform::SettingsStore& store() { return store_; }
  FakeWizardState& wizard() { return *state_; }
  bool hasWizard() const { return state_ != nullptr; }

  void AddPack(const std::string& fileName, const std::string& language,
               std::vector<tesmond::testkit::LangPackEntry> entries) {
    tesmond::testkit::LangPackSpec spec;
    spec.strings[2] = language;
    spec.entries = std::move(entries);
    WriteFile(programDir_ + "/lang/" + fileName, tesmond::testkit::BuildLangPack(spec));
  }
  static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
      return;
    // An empty file is one of the cases; fwrite takes no null buffer.
    if (!bytes.empty())
      fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }

  int Run(const std::vector<std::string>& arguments) {
    rivolet::LauncherServices services;
    services.ui = &ui;
    services.shell = &shell;
    services.settingsDirectory = settingsDir_;
    services.programDirectory = programDir_;
    services.keepWizardLoaded = false;
    rivolet::CRivoletApp app(services);
    const int result = app.InitInstance(arguments);
    language = app.GetLanguage();
    helpFile = app.GetHelpFile();
    aboutText = app.GetAboutText();
    return result;
  }

  ScriptedUi ui;
  RecordingShell shell;
  std::string language;
  std::string helpFile;
  std::string aboutText;

 private:
  velmoria_test::TempFolder root_;
  std::string programDir_;
  std::string settingsDir_;
  platform::SettingsStore store_;
  platform::DynamicLibrary control_;
  FakeWizardState* state_ = nullptr;
};

}  // namespace rivolet_test
