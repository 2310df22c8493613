/*
 * Checks what the program learns about the machine: the system's name, memory, processor and
 * loaded libraries. The name parser is tested on plain strings, and the choice between os-release
 * files on files written to a temporary folder. The remaining tests ask the real machine, so they
 * check bounds and shapes rather than exact values.
 */
#include "platform/system_facts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dynamic_library.h"

namespace {

using platform::OsReleasePrettyName;
using platform::RealSystemFacts;

struct PrettyNameCase {
  const char* text;
  const char* expected;
};

// The last assignment wins, and a comment or a longer key that ends in PRETTY_NAME does not count.
// Double quotes drop the backslash before a quote or a dollar sign, while single quotes keep it. A
// missing closing quote still yields the text up to the end.
TEST(SystemFactsTest, PrettyNameIsReadAsAShellWouldRead) {
  const PrettyNameCase cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single quoted \\ text'\n", "Single quoted \\ text"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$HOME\"\n", "Say \"hi\" $HOME"},
      {"PRETTY_NAME=Bare\r\n", "Bare"},
      {"  PRETTY_NAME=\"Indented\"  \n", "Indented"},
      {"# PRETTY_NAME=\"Commented out\"\n", ""},
      {"MY_PRETTY_NAME=\"Other key\"\nNAME=x", ""},
      {"PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"", "Second"},
      {"PRETTY_NAME=\"Unterminated", "Unterminated"},
      {"PRETTY_NAME=\"Ends in a backslash\\", "Ends in a backslash\\"},
      {"", ""},
  };
  for (const PrettyNameCase& c : cases)
    EXPECT_EQ(OsReleasePrettyName(c.text), c.expected) << c.text;
}

class OsReleaseFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/system-facts-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path) << text;
    return path;
  }

  std::string dir_;
};

TEST_F(OsReleaseFilesTest, FirstFileThatExistsNamesTheSystem) {
  // This file holds nothing but the pretty name, so sysname and release have to come from another
  // source.
  const std::string second = Write("lib-os-release", "PRETTY_NAME=\"From the second\"\n");
  RealSystemFacts facts({dir_ + "/missing", second});
  const auto os = facts.OperatingSystem();
  ASSERT_TRUE(os);
  EXPECT_EQ(os->pretty_name, "From the second");
  EXPECT_FALSE(os->sysname.empty());
  EXPECT_FALSE(os->release.empty());
}

// Both ways of finding no name, no file at all and a file without the key, end in the same
// fallback rather than in an empty result.
TEST_F(OsReleaseFilesTest, NoFileOrNoPrettyNameGivesLinux) {
  const std::string bare = Write("os-release", "NAME=Something\n");
  for (const std::vector<std::string>& files :
       {std::vector<std::string>{dir_ + "/missing"}, std::vector<std::string>{bare}}) {
    RealSystemFacts facts(files);
    const auto os = facts.OperatingSystem();
    ASSERT_TRUE(os);
    EXPECT_EQ(os->pretty_name, "Linux");
  }
}

TEST(SystemFactsTest, RealMachineAnswers) {
  RealSystemFacts facts;
  const platform::MemoryTotals memory = facts.Memory();
  EXPECT_GT(memory.physical_bytes, 0u);
  EXPECT_GE(memory.virtual_bytes, uint64_t{1} << 31);
#if defined(__i386__) || defined(__x86_64__)
  const auto cpu = facts.Cpu();
  ASSERT_TRUE(cpu);
  // The processor reports its vendor as twelve characters, four in each of three registers.
  EXPECT_EQ(cpu->vendor.size(), 12u);
  EXPECT_NE(cpu->signature, 0u);
  if (cpu->has_tsc) {
    // The first reading is stored in a statement of its own, because the order in which a macro's
    // two arguments are evaluated is not something to rely on.
    const uint64_t first = facts.ReadTimeStampCounter();
    EXPECT_GT(facts.ReadTimeStampCounter(), first);
  }
#else
  EXPECT_FALSE(facts.Cpu());
#endif
}

TEST(SystemFactsTest, FindsTheLoadedLibraryThatExportsASymbol) {
  RealSystemFacts facts;
  // The same question is asked before, during and after the plugin's lifetime. The inner scope
  // unloads it, so the last answer must be empty again; a remembered result would fail there.
  EXPECT_EQ(facts.LoadedLibraryExporting("PlatformTestAnswer"), "");
  {
    platform::DynamicLibrary plugin;
    ASSERT_TRUE(plugin.Load(PLATFORM_TEST_PLUGIN)) << plugin.error();
    EXPECT_EQ(facts.LoadedLibraryExporting("PlatformTestAnswer"),
              std::filesystem::canonical(PLATFORM_TEST_PLUGIN).string());
    EXPECT_EQ(facts.LoadedLibraryExporting("NoSuchSymbolAnywhere"), "");
  }
  // Every library that depends on the C library finds malloc through its
  // handle; only the file that defines it counts.
  const std::string malloc_file =
      std::filesystem::path(facts.LoadedLibraryExporting("malloc")).filename().string();
  // A build with AddressSanitizer takes malloc from that library instead of the C library.
  EXPECT_TRUE(malloc_file.starts_with("libc.") || malloc_file.starts_with("libasan"))
      << malloc_file;
  EXPECT_EQ(facts.LoadedLibraryExporting("PlatformTestAnswer"), "");
}

}  // namespace
