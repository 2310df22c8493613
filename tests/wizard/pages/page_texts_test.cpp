// Filling the placeholders of translated texts, and the page settings as
// they are stored.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "wizard/pages/ui_text.h"
#include "wizard/pages/wizard_settings.h"

namespace pages_test {
namespace {

using tesmond::pages::FillText;

TEST(PageTexts, PlaceholdersAreFilledInOrderAndNothingElseIsFormatted) {
  const struct {
    const char* text;
    std::vector<tesmond::pages::TextArg> args;
    const char* filled;
  } cases[] = {
      {"[%d:%d] %s", {int64_t{1}, int64_t{3}, std::string("NOBODY")}, "[1:3] NOBODY"},
      {"%dx", {int64_t{24}}, "24x"},
      {"%02d:%3d|%-3d|", {int64_t{5}, int64_t{7}, int64_t{7}}, "05:  7|7  |"},
      {"100%% of %s", {std::string("it")}, "100% of it"},
      // A translation that asks for more, or other, than the caller gives
      // keeps those placeholders as written.
      {"%s and %s", {std::string("one")}, "one and %s"},
      {"%d minutes", {std::string("x")}, "%d minutes"},
      {"%n %p %f %x", {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}}, "%n %p %f %x"},
      {"%s", {std::string("%d %s %n")}, "%d %s %n"},
      {"trailing %", {}, "trailing %"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FillText(c.text, c.args), c.filled) << c.text;
}

TEST(PageSettings, ValuesLieInTheirSectionsUnderTheHostsKeyAndMinusOneComesBack) {
  std::string folder = ::testing::TempDir() + "pagesettingsXXXXXX";
  ASSERT_TRUE(mkdtemp(folder.data()));
  {
    tesmond::pages::RegistrySettings settings(platform::SettingsStore(folder), "Velmoria\\Burn");
    EXPECT_EQ(settings.GetInt("WriteOptions", "Dao", 1), 1) << "missing: the default";
    settings.SetInt("WriteOptions", "WriteSpeed", -1);
    settings.SetInt("WriteOptions", "Host", 2);
    EXPECT_EQ(settings.GetInt("WriteOptions", "WriteSpeed", 7), -1);
    EXPECT_EQ(settings.GetInt("writeoptions", "host", 0), 2) << "names ignore case";
    EXPECT_EQ(settings.GetInt("Debug", "Host", 9), 9) << "another section";
    uint32_t stored = 0;
    ASSERT_TRUE(platform::SettingsStore(folder)
                    .GetDword(platform::Hive::kCurrentUser,
                              "Software\\Velmoria\\Burn\\WriteOptions", "Host", &stored)
                    .ok());
    EXPECT_EQ(stored, 2u);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pages_test
