/*
 * Pins down how ProfileFile reads and writes INI files: which lines count as sections and keys,
 * how values are trimmed, and what a write may change. Each test works in its own temporary
 * folder, puts exact bytes there with Write, and either looks values up or compares the whole file
 * through Read. Relative paths are resolved against the program's folder, which ScopedProgramFile
 * redirects to the temporary one.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dynamic_library.h"

namespace {

namespace fs = std::filesystem;

class ProfileFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/velmoria-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Binary mode keeps line endings and the byte order mark exactly as given. The temporary stream
  // closes at the end of its statement, so the file is complete before the path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // A file that cannot be opened reads as empty text.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir_;
};

TEST_F(ProfileFileTest, LookupsFollowTheWindowsRules) {
  // The byte order mark must not become part of the first line, and a key before any section
  // belongs to none. The second [error] repeats the first in another case, and [Unclosed lacks its
  // bracket but still opens a section.
  const std::string path = Write("rules.ini",
                                 "\xEF\xBB\xBF"
                                 "orphan=before any section\n"
                                 "[ERROR]\n"
                                 "  USER_BREAK  =   Stopped by the user   \r\n"
                                 "; comment=not a key\n"
                                 "Quoted=\"  keeps inner blanks  \"\n"
                                 "Single='x'\n"
                                 "HalfQuoted=\"x\n"
                                 "Empty=\n"
                                 "NoEquals\n"
                                 "Equals=a=b\n"
                                 "USER_BREAK=second occurrence\n"
                                 "[ 03 ]\n"
                                 "DEFAULT=Medium error\n"
                                 "[error]\n"
                                 "Late=in a repeated section\n"
                                 "[Unclosed\n"
                                 "Key=value\n");
  const platform::ProfileFile file(path);
  // The default applies only when the section or key is absent. Empty= and NoEquals both count as
  // present, so they give an empty string and not the fallback.
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* expected;
  } const cases[] = {
      {"ERROR", "USER_BREAK", "", "Stopped by the user"},
      {"error", "user_break", "", "Stopped by the user"},
      {"ERROR", "Quoted", "", "  keeps inner blanks  "},
      {"ERROR", "Single", "", "x"},
      {"ERROR", "HalfQuoted", "", "\"x"},
      {"ERROR", "Empty", "fallback", ""},
      {"ERROR", "NoEquals", "fallback", ""},
      {"ERROR", "Equals", "", "a=b"},
      {"ERROR", "; comment", "none", "none"},
      {"ERROR", "Late", "none", "none"},
      {"03", "DEFAULT", "", "Medium error"},
      {"Unclosed", "key", "", "value"},
      {"ERROR", "orphan", "none", "none"},
      {"MISSING", "USER_BREAK", "default  \t", "default"},
      {"ERROR", "MISSING", "  lead kept", "  lead kept"},
      {"", "USER_BREAK", "d", "d"},
      {"ERROR", "", "d", "d"},
  };
  // For repeated keys and sections the first occurrence wins, so Late is not found. Quotes come
  // off only as a matching pair, which leaves "x untouched, and a value is split at the first
  // equals sign, so a=b survives. Defaults lose trailing blanks but keep leading ones.
  for (const Case& c : cases)
    EXPECT_EQ(file.GetString(c.section, c.key, c.def), c.expected)
        << "[" << c.section << "] " << c.key;
  // A repeated section is listed once, in its first spelling and in file order.
  EXPECT_EQ(file.Sections(), (std::vector<std::string>{"ERROR", "03", "Unclosed"}));
  // The comment line, the second USER_BREAK and the key from the repeated section are left out.
  EXPECT_EQ(file.Keys("Error"),
            (std::vector<std::string>{"USER_BREAK", "Quoted", "Single", "HalfQuoted", "Empty",
                                      "NoEquals", "Equals"}));
}

TEST_F(ProfileFileTest, MissingFileReadsAsDefaults) {
  const platform::ProfileFile file(dir_ + "/none.ini");
  EXPECT_EQ(file.GetString("ERROR", "USER_BREAK", "d"), "d");
  EXPECT_TRUE(file.Sections().empty());
}

TEST_F(ProfileFileTest, RelativePathsStartAtTheProgramFolder) {
  // Only the reported program path changes; no file named host has to exist. Backslashes become
  // slashes, and an absolute path is returned as it is.
  platform::ScopedProgramFile program(dir_ + "/host");
  EXPECT_EQ(platform::ProgramRelativePath("MSG\\SCSI.MSG"), dir_ + "/MSG/SCSI.MSG");
  EXPECT_EQ(platform::ProgramRelativePath("/etc/x.ini"), "/etc/x.ini");
  fs::create_directory(dir_ + "/MSG");
  Write("MSG/SCSI.MSG", "[02]\nDEFAULT=Not ready\n");
  // The constructor resolves a relative name the same way, so the file is found without its folder
  // being given.
  EXPECT_EQ(platform::ProfileFile("MSG\\SCSI.MSG").GetString("02", "DEFAULT"), "Not ready");
}

TEST_F(ProfileFileTest, WritesReplaceAddAndKeepEverythingElse) {
  const std::string path = Write("w.ini",
                                 "; header comment\n"
                                 "[READER]\n"
                                 "PLEXTORCD-R=0;0\n"
                                 "\n"
                                 "[Other]\n"
                                 "x = 1\n");
  platform::ProfileFile file(path);
  // Names match without regard to case, and the file keeps its own spelling; only the value after
  // the equals sign is replaced.
  EXPECT_TRUE(file.SetString("reader", "plextorcd-r", "190;1"));
  // A new key goes after the section's last key, ahead of the blank line that separates it from
  // the next section.
  EXPECT_TRUE(file.SetString("READER", "YAMAHACRW", "216;0"));
  // An unknown section is appended at the end of the file. The blanks are written as given but
  // trimmed on reading, so the value comes back as "padded".
  EXPECT_TRUE(file.SetString("New", "Key", " padded "));
  EXPECT_EQ(Read(path),
            "; header comment\n"
            "[READER]\n"
            "PLEXTORCD-R=190;1\n"
            "YAMAHACRW=216;0\n"
            "\n"
            "[Other]\n"
            "x = 1\n"
            "[New]\n"
            "Key= padded \n");
  EXPECT_EQ(file.GetString("New", "Key"), "padded");
}

TEST_F(ProfileFileTest, RefusesWhatWouldNotReadBack) {
  const std::string original = "[A]\nk=v\n";
  const std::string path = Write("r.ini", original);
  platform::ProfileFile file(path);
  // Each row would be read back as something else: a bracket ends the section name early, outer
  // blanks are trimmed, k=x splits at its equals sign, ;k becomes a comment, [k a section header,
  // and a line break starts a new line. Empty names cannot be looked up.
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } const cases[] = {
      {"", "k", "v"},           {"A", "", "v"},         {"A]", "k", "v"},    {" A", "k", "v"},
      {"A", "k ", "v"},         {"A", "k=x", "v"},      {"A", ";k", "v"},    {"A", "[k", "v"},
      {"A", "k", "two\nlines"}, {"A", "k", "cr\rhere"}, {"A\n[B", "k", "v"},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(file.SetString(c.section, c.key, c.value)) << c.section << "/" << c.key;
  // A refused write leaves the file's bytes as they were.
  EXPECT_EQ(Read(path), original);
}

TEST_F(ProfileFileTest, WritesKeepCrLfFilesAndCreateNewOnes) {
  const std::string path = Write("crlf.ini", "[A]\r\nk=v\r\n");
  platform::ProfileFile file(path);
  // Added and replaced lines take the CR LF ending the file already uses, while a newly created
  // file gets plain LF.
  EXPECT_TRUE(file.SetString("A", "k", "w"));
  EXPECT_TRUE(file.SetString("A", "n", "1"));
  EXPECT_TRUE(file.SetString("B", "m", "2"));
  EXPECT_EQ(Read(path), "[A]\r\nk=w\r\nn=1\r\n[B]\r\nm=2\r\n");

  platform::ProfileFile fresh(dir_ + "/fresh.ini");
  EXPECT_TRUE(fresh.SetString("S", "k", "v"));
  EXPECT_EQ(Read(fresh.path()), "[S]\nk=v\n");
  struct stat st {};
  ASSERT_EQ(stat(fresh.path().c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions: the owner may write, everyone
  // may read.
  EXPECT_EQ(st.st_mode & 0777, 0644u);

  platform::ProfileFile nowhere(dir_ + "/missing-folder/x.ini");
  // A missing file is created but a missing folder is not, so the write reports failure.
  EXPECT_FALSE(nowhere.SetString("S", "k", "v"));
}

}  // namespace
