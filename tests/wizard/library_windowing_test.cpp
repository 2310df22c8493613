// The exports over the library's code as this test program holds it, without
// the engine library beside it: what the windowing layer registers is what
// the exports use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dynamic_library.h"
#include "wizard/core/library_entry.h"
#include "wizard/core/tesmond_exports.h"
#include "wizard_fakes.h"

namespace tesmond {
namespace {

TEST(WizardLibraryWindowing, RegisteredWindowingShowsWhyARunCannotStart) {
  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("wizard_windowing_" + std::to_string(::getpid()));
  std::filesystem::create_directories(config);
  setenv("VELMORIA_CONFIG_DIR", config.c_str(), 1);
  testkit::FakeFrame frame;
  testkit::FakeDialogs dialogs;
  RegisterWindowing(&frame, &dialogs);
  EXPECT_EQ(TesmondInit(), 0);
  StartFlarexParams params{};
  params.registryKey = "Velmoria\\LibraryTest";
  params.appName = "Velmoria";
  FlarexResults* results = nullptr;
  StartFlarex(&params, &results);
  RegisterWindowing(nullptr, nullptr);
  unsetenv("VELMORIA_CONFIG_DIR");
  std::filesystem::remove_all(config);
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->exitCode, 0);
  FreeFlarexResults(results);
  EXPECT_EQ(frame.runs, 0);
  ASSERT_EQ(dialogs.messages.size(), 2u);
  // The engine's file, the loader's reason, and what to do.
  const std::string engine = platform::ProgramDirectory() + "/libzelk.so";
  EXPECT_EQ(dialogs.messages[0].text,
            "Could not load libzelk.so\n" + engine +
                ": cannot open shared object file: No such file or directory\n"
                "Keep libzelk.so beside libtesmond.so, or install the program again. In a build, "
                "run the rivolet in the build's bin folder.");
  EXPECT_EQ(dialogs.messages[1].caption, "Velmoria");
  EXPECT_EQ(dialogs.messages[1].text, "Could not create ZELK Manager");
}

}  // namespace
}  // namespace tesmond
