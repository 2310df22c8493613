/*
 * Checks where the state folder is looked for and how missing folders are created. The lookup
 * depends on three environment variables, which ScopedEnv sets for one case at a time. The
 * creation tests work below a temporary folder and compare permission bits.
 */
#include "platform/user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets or clears an environment variable for its lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied, since setenv may invalidate the pointer from getenv. An empty
    // optional means that the variable was unset, which differs from empty.
    if (const char* old = getenv(name))
      previous_ = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (previous_)
      setenv(name_, previous_->c_str(), 1);
    else
      unsetenv(name_);
  }
  // A copy would restore the variable a second time.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Not copied, so the name has to outlive the object; string literals do.
  const char* name_;
  std::optional<std::string> previous_;
};

TEST(StateFolder, ComesFromTheEnvironmentLikeTheSettingsFolder) {
  struct Case {
    const char* state;
    const char* xdg;
    const char* home;
    const char* expected;
  } const cases[] = {
      {"/st/v", "/xdg", "/home/u", "/st/v"},
      {"", "/xdg", "/home/u", "/xdg/velmoria"},
      {nullptr, "relative", "/home/u", "/home/u/.local/state/velmoria"},
      {nullptr, nullptr, "/home/u", "/home/u/.local/state/velmoria"},
      {nullptr, nullptr, "/", "/.local/state/velmoria"},
  };
  // An empty variable counts as unset and a relative XDG path is passed over. A home of "/" must
  // not give a double slash.
  for (const Case& c : cases) {
    const ScopedEnv state("VELMORIA_STATE_DIR", c.state);
    const ScopedEnv xdg("XDG_STATE_HOME", c.xdg);
    const ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::StateDirectory(), c.expected) << c.state << " " << c.xdg;
    EXPECT_EQ(platform::StateFilePath("SCSI.MSG"), std::string(c.expected) + "/SCSI.MSG");
  }
}

class PrivateFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmoria-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static mode_t ModeOf(const std::string& path) {
    struct stat info {};
    // A path that cannot be examined gives 0, which matches none of the expected modes.
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  std::string dir_;
};

TEST_F(PrivateFoldersTest, MissingFoldersAreMadeForTheUserAloneAndOthersKeptAsTheyAre) {
  // mkdtemp makes the folder 0700. With 0755 a change to an existing folder would show.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  std::string error;
  ASSERT_TRUE(platform::MakePrivateFolders(dir_ + "/local/state/velmoria", &error)) << error;
  EXPECT_EQ(ModeOf(dir_ + "/local"), 0700u);
  EXPECT_EQ(ModeOf(dir_ + "/local/state/velmoria"), 0700u);
  EXPECT_EQ(ModeOf(dir_), 0755u);
  EXPECT_TRUE(platform::MakePrivateFolders(dir_ + "/local/state/velmoria", &error)) << error;
}

TEST_F(PrivateFoldersTest, AFileInTheWayIsAnErrorWithItsName) {
  std::ofstream(dir_ + "/file") << "x";
  // The file stands once as the last part of the path and once as a parent.
  for (const std::string& path : {dir_ + "/file", dir_ + "/file/velmoria"}) {
    std::string error;
    EXPECT_FALSE(platform::MakePrivateFolders(path, &error)) << path;
    EXPECT_NE(error.find(dir_ + "/file"), std::string::npos) << error;
  }
}

}  // namespace
