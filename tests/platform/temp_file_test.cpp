/*
 * Checks how temporary files are named, protected and refused. The fixture points TMPDIR at a
 * fresh folder, so created files land there and go away with it, and puts the variable back
 * afterwards. Tests close the descriptors they receive.
 */
#include "platform/temp_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TempDirFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TMPDIR");
    // Kept apart from the value, because a variable that was unset must be unset again, not set to
    // an empty string.
    had_old_ = old != nullptr;
    if (had_old_)
      old_ = old;
    char tmpl[] = "/tmp/zelk-tempfile-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (had_old_)
      setenv("TMPDIR", old_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(dir_);
  }
  std::string dir_;
  std::string old_;
  bool had_old_ = false;
};

TEST_F(TempDirFixture, CreatesPrivateUniqueFileWithPrefixInTmpdir) {
  const auto a = platform::CreateTempFile("ZELK");
  const auto b = platform::CreateTempFile("ZELK");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path, b->path);
  // rfind with position 0 matches at the start alone, so this tests for a prefix.
  EXPECT_EQ(a->path.rfind(dir_ + "/ZELK", 0), 0u) << a->path;
  struct stat st {};
  ASSERT_EQ(fstat(a->fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(write(a->fd, "x", 1), 1);
  close(a->fd);
  close(b->fd);
}

TEST_F(TempDirFixture, KeepsASuffixBehindTheRandomPart) {
  const auto a = platform::CreateTempFile("Flarex", ".htm");
  const auto b = platform::CreateTempFile("Flarex", ".htm");
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->path, b->path);
  EXPECT_EQ(a->path.rfind(dir_ + "/Flarex", 0), 0u) << a->path;
  // A slash, six letters of prefix, six random characters and four of suffix: 17 more than the
  // folder's own length.
  EXPECT_EQ(a->path.size(), dir_.size() + 1 + 6 + 6 + 4);
  EXPECT_EQ(a->path.substr(a->path.size() - 4), ".htm");
  struct stat st {};
  ASSERT_EQ(fstat(a->fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  close(a->fd);
  close(b->fd);
  EXPECT_FALSE(platform::CreateTempFile("Flarex", "/../x.htm"));
}

TEST_F(TempDirFixture, FailsCleanlyWhereNothingCanBeCreated) {
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  EXPECT_FALSE(platform::CreateTempFile("ZELK"));
  // With a usable folder again, the prefix is the reason for the next failure: it would lead out
  // of the folder.
  setenv("TMPDIR", dir_.c_str(), 1);
  EXPECT_FALSE(platform::CreateTempFile("../ZELK"));
}

TEST_F(TempDirFixture, EmptyTmpdirMeansTmp) {
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(platform::TempDirectory(), "/tmp");
  setenv("TMPDIR", (dir_ + "//").c_str(), 1);
  EXPECT_EQ(platform::TempDirectory(), dir_);
}

}  // namespace
