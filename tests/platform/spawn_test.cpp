/*
 * Runs the program launcher and the URL and file openers against small shell scripts in a
 * temporary folder, so that opening something merely appends a line to a file. The fixture puts
 * that folder first in PATH and tells the scripts where to write through RECORD and OPENED. A test
 * starts something, waits with WaitForProgram or AllDetachedEnded, and then reads the output;
 * reading sooner would race with the script.
 */
#include "platform/spawn.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder with a stand-in "xdg-open" and an argument recorder, put first in
// PATH for the test's lifetime.
class SpawnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/velmoria-spawn-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // Writes its folder and each argument on a line of its own to $RECORD.
    WriteScript("record-args",
                "#!/bin/sh\n"
                "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \"$RECORD\"\n"
                "exit 7\n");
    WriteScript("xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$OPENED\"\n");
    const char* path = getenv("PATH");
    old_path_ = path ? path : "";
    // The old PATH stays behind the test folder, so other programs can still be found.
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
    setenv("RECORD", (dir_ + "/record.txt").c_str(), 1);
    setenv("OPENED", (dir_ + "/opened.txt").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    unsetenv("RECORD");
    unsetenv("OPENED");
    fs::remove_all(dir_);
  }

  void WriteScript(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before anything can run it.
    std::ofstream(path) << text;
    chmod(path.c_str(), 0755);
  }
  std::string Read(const std::string& name) const {
    // A file that does not exist reads as an empty string, so a script that did not run shows up
    // as a failed comparison.
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Waits until the detached openers have ended.
  static bool AllDetachedEnded() {
    // The limit turns an opener that hangs into a failed test instead of an endless wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::ReapDetachedPrograms() != 0) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  std::string dir_;
  std::string old_path_;
};

// A shell on the way would change these arguments: `*` would become file names and the empty one
// would vanish. The recorder's brackets keep the empty one visible, as `[]`.
TEST_F(SpawnTest, ArgumentsReachTheProgramVerbatim) {
  const std::vector<std::string> arguments = {
      "plain", "two words", "; rm -rf /", "$(id)", "`id`", "'quoted'", "\"dq\"", "", "-p", "*"};
  platform::SpawnOptions options;
  options.working_directory = dir_;
  std::string error;
  const pid_t pid = platform::StartProgram("record-args", arguments, options, &error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(platform::WaitForProgram(pid), 7);
  // The script prints its folder with pwd, so the expected path has its symbolic links resolved.
  std::string expected = fs::canonical(dir_).string() + "\n";
  for (const std::string& argument : arguments)
    expected += "[" + argument + "]\n";
  EXPECT_EQ(Read("record.txt"), expected);
}

TEST_F(SpawnTest, FailuresSayWhy) {
  std::string error;
  EXPECT_EQ(platform::StartProgram("no-such-program-here", {}, {}, &error), -1);
  EXPECT_NE(error.find("no-such-program-here"), std::string::npos) << error;
  // Unlike the files from WriteScript, this one gets no execute permission: it exists but cannot
  // be run.
  std::ofstream(dir_ + "/not-executable") << "#!/bin/sh\n";
  EXPECT_EQ(platform::StartProgram(dir_ + "/not-executable", {}, {}, &error), -1);
  EXPECT_NE(error.find("not-executable"), std::string::npos) << error;
  // record-args itself can be started, which leaves the missing folder as the reason to fail.
  platform::SpawnOptions options;
  options.working_directory = dir_ + "/missing";
  EXPECT_EQ(platform::StartProgram("record-args", {}, options, &error), -1);
  EXPECT_EQ(platform::StartProgram("", {}, {}, &error), -1);
}

TEST_F(SpawnTest, OnlyWebAddressesAreOpened) {
  struct Case {
    std::string url;
    bool opened;
  } const cases[] = {
      {"http://example.org/report.html", true},
      {"HTTPS://example.org/a?b=c&d=e", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org/", false},
      {"http:/example.org", false},
      {"http://", false},
      {"", false},
      {" http://example.org", false},
      {"http://example.org/\nhttp://evil", false},
      {"http://exa mple.org", false},
      {"-http://example.org", false},
      {"/usr/bin/xterm", false},
  };
  std::string expected;
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(platform::OpenUrl(c.url, &error), c.opened) << c.url;
    if (c.opened)
      expected += c.url + "\n";
    else
      EXPECT_FALSE(error.empty()) << c.url;
  }
  ASSERT_TRUE(AllDetachedEnded());
  // Each opener appends a line; they may finish in any order.
  std::string opened = Read("opened.txt");
  // The two accepted addresses take 31 and 30 bytes with their line ends. A total of 61 with both
  // lines found leaves no room for a rejected address.
  EXPECT_EQ(opened.size(), expected.size()) << opened;
  for (const Case& c : cases) {
    if (c.opened) {
      EXPECT_NE(opened.find(c.url + "\n"), std::string::npos) << c.url;
    }
  }
}

TEST_F(SpawnTest, FilesAreOpenedByAbsolutePath) {
  std::ofstream(dir_ + "/-help.html") << "<html></html>";
  const fs::path old_cwd = fs::current_path();
  // The relative name below is looked up from here. Passed on unchanged, its leading dash would
  // look like an option.
  fs::current_path(dir_);
  std::string error;
  EXPECT_TRUE(platform::OpenFile("-help.html", &error)) << error;
  EXPECT_FALSE(platform::OpenFile("missing.html", &error));
  EXPECT_NE(error.find("missing.html"), std::string::npos);
  EXPECT_FALSE(platform::OpenFile("", &error));
  // Restored before the assertion that can leave the test, and before TearDown deletes the folder.
  fs::current_path(old_cwd);
  ASSERT_TRUE(AllDetachedEnded());
  EXPECT_EQ(Read("opened.txt"), dir_ + "/-help.html\n");
}

}  // namespace
