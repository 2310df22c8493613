/*
 * Checks how the device library builds profile paths, reads and writes INI-style values, turns
 * drive text into keys, looks up messages and reader entries, and fills in message templates.
 * Tables of cases drive many of the tests, and those that need files get a fresh temporary folder
 * from a shared fixture. A reader lookup may write to its file, so those tests check the file as
 * well as the result. The chosen message file and the large transfer flag outlive a test, so the
 * tests that change them set them back.
 */
#include "engine/devlib/message_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/devlib/devlib_files.h"
#include "platform/dynamic_library.h"

namespace devlib {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

const std::string kShippedMessageFile = VELMORIA_SOURCE_DIR "/engine/devlib/MSG/SCSI.MSG";
const std::string kBuiltMessageFile = VELMORIA_BIN_DIR "/MSG/SCSI.MSG";

// Binary mode keeps line endings as stored, so two files can be compared exactly. A file that
// cannot be opened gives an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/velmoria-msg-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates the folders on the way and replaces a file of the same name, so a loop can start each
  // case from known content.
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  std::string dir_;
};

TEST(ProfilePath, BuildsFromTheBaseFileFolderAndDefaultsTheExtension) {
  struct Case {
    std::string path;
    std::string defaultExtension;
    std::string base;
    std::string expected;
  };
  const std::vector<Case> cases{
      {"MSG\\SCSI.MSG", "", "/app/host.exe", "/app/MSG/SCSI.MSG"},
      {"MSG\\SCSI.MSG", ".MSG", "/app/host.exe", "/app/MSG/SCSI.MSG"},
      {"MSG\\SCSI", ".MSG", "/app/host.exe", "/app/MSG/SCSI.MSG"},
      {"MSG/SCSI", "MSG", "/app/host", "/app/MSG/SCSI.MSG"},
      {"", "", "/app/host.exe", "/app/host.INI"},
      {"", "", "C:\\App\\host.exe", "C:/App/host.INI"},
      {"", ".CFG", "/app/host", "/app/host.CFG"},
      {"settings", "", "/host", "/settings.INI"},
      {"conf.d\\unit", "", "/app/host", "/app/conf.d/unit.INI"},
      {"/etc/velmoria/x.ini", "", "/app/host", "/etc/velmoria/x.ini"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProfilePath(c.path, c.defaultExtension, c.base), c.expected)
        << '"' << c.path << "\" beside " << c.base;
  }
}

TEST(ProfilePath, FollowsTheProgramFile) {
  // Without an explicit base, relative paths resolve against the program file, which this object
  // sets for the test.
  const platform::ScopedProgramFile program("/app/host.exe");
  EXPECT_EQ(ProfileFile("MSG\\SCSI.MSG").path(), "/app/MSG/SCSI.MSG");
  EXPECT_EQ(ProfileFile().path(), "/app/host.INI");
  EXPECT_EQ(MessageFile("MSG\\SCSI.MSG").path(), "/app/MSG/SCSI.MSG");
}

using ProfileFileTest = TempFolder;

TEST_F(ProfileFileTest, ReadsAndWritesOneLineValues) {
  const std::string path = Write("x.ini", "[Unit]\nName = first  \n");
  const ProfileFile file(path);
  // Section and key match in either case, and blanks around the value are dropped.
  EXPECT_EQ(file.GetString("unit", "NAME"), "first");
  EXPECT_EQ(file.GetString("Unit", "Missing"), "");
  EXPECT_EQ(file.GetString("Other", "Name"), "");
  EXPECT_EQ(file.GetString("", "Name"), "");
  EXPECT_EQ(file.GetString("Unit", ""), "");

  // A line break would end the entry, so each CR and LF becomes its own '#'; the CR LF pair
  // therefore gives two.
  file.SetString("Unit", "Lines", "one\ntwo\r\nthree");
  EXPECT_EQ(file.GetString("Unit", "Lines"), "one#two##three");
  EXPECT_EQ(file.GetString("Unit", "Name"), "first");

  // An empty section or key must leave the file untouched, byte for byte.
  const std::string before = ReadFile(path);
  file.SetString("", "Key", "v");
  file.SetString("Unit", "", "v");
  EXPECT_EQ(ReadFile(path), before);

  // The ProfileFile here is a temporary, so the key has to work after it is gone.
  const ProfileKey key = ProfileFile(path).Key("Unit", "Name");
  key.Set("second");
  std::string value;
  key.Get(value);
  EXPECT_EQ(value, "second");

  EXPECT_EQ(ProfileFile(dir_ + "/none.ini").GetString("Unit", "Name"), "");
}

TEST_F(ProfileFileTest, LongValuesAreCutToTheValueBuffer) {
  const std::string path = Write("x.ini", "[S]\nK=" + std::string(2000, 'v') + "\n");
  // A long value is shortened, not refused: of 2000 characters the first 511 come back.
  EXPECT_EQ(ProfileFile(path).GetString("S", "K"), std::string(511, 'v'));
}

TEST_F(ProfileFileTest, WritesToAFolderThatCannotBeWrittenFailQuietly) {
  const ProfileFile file(dir_ + "/missing/folder/x.ini");
  // The parent folder is missing; the write must not throw, and nothing can be read back.
  file.SetString("S", "K", "v");
  EXPECT_EQ(file.GetString("S", "K"), "");
}

TEST(ProfileNames, DriveTextIsEscapedOnlyWhereTheFormatWouldMisreadIt) {
  struct Case {
    std::string text;
    std::string key;
  };
  // Escapes are '%' and two uppercase hex digits for each byte, so the two bytes C3 A9 give
  // %C3%A9. '%' is escaped too; otherwise the texts "A=B" and "A%3DB" would share one key.
  const std::vector<Case> cases{
      {"YAMAHACRW4001", "YAMAHACRW4001"},
      {"HPCD-Writer+9100", "HPCD-Writer+9100"},
      {"RICOHCD-R/RWMP7040A", "RICOHCD-R/RWMP7040A"},
      {"A=B", "A%3DB"},
      {";X", "%3BX"},
      {"[X]", "%5BX%5D"},
      {"50%", "50%25"},
      {"\"Q'", "%22Q%27"},
      {"a\tb\nc\r", "a%09b%0Ac%0D"},
      {"\xC3\xA9", "%C3%A9"},
      {"a b", "a%20b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeProfileName(c.text), c.key) << c.text;
  }
}

TEST(ReaderKey, RemovesBlanksThenEscapes) {
  EXPECT_EQ(ReaderKey("YAMAHA  CRW4001"), "YAMAHACRW4001");
  EXPECT_EQ(ReaderKey("HP      CD-Writer+ 9100"), "HPCD-Writer+9100");
  EXPECT_EQ(ReaderKey("EVIL=   [x]"), "EVIL%3D%5Bx%5D");
  // The s suffix keeps the embedded NUL, so all 8 characters are passed and the key has to stop at
  // the NUL itself.
  EXPECT_EQ(ReaderKey("CUT\0AWAY"s), "CUT");
  EXPECT_EQ(ReaderKey("        "), "");

  // RemoveBlanks edits its argument in place, hence the arrays; null is accepted.
  char text[] = " A B  C ";
  RemoveBlanks(text);
  EXPECT_STREQ(text, "ABC");
  char empty[] = "";
  RemoveBlanks(empty);
  EXPECT_STREQ(empty, "");
  RemoveBlanks(nullptr);
}

TEST(MessageFile, ShipsBesideTheEngineLibraryWithEveryKeyTheLibraryReads) {
  ASSERT_TRUE(fs::exists(kShippedMessageFile));
  ASSERT_TRUE(fs::exists(kBuiltMessageFile)) << "not copied into the build";
  // Fails when the built copy is out of step with the source file.
  EXPECT_EQ(ReadFile(kBuiltMessageFile), ReadFile(kShippedMessageFile));

  const MessageFile file(kBuiltMessageFile);
  for (const char* key :
       {"ERR_CW_NOT_SUPPORTED", "USER_BREAK", "ERR_CW_READERROR", "ERR_CW_VERIFY", "FILE_INVALID",
        "NOT_ENOUGH_MEMORY", "INTERNAL_ERROR", "ERR_CW_FILE_ACCESS"}) {
    EXPECT_FALSE(file.Error(key).empty()) << key;
  }
  for (const char* key : {"ERR_CW_NOT_SUPPORTED", "ERR_CW_BLOCKS_WRITTEN",
                          "ERR_CW_NOT_ENOUGH_SPACE", "ERR_READING_FILE"}) {
    EXPECT_FALSE(file.Message(key).empty()) << key;
  }
  for (int senseKey = 0; senseKey < 16; ++senseKey) {
    EXPECT_FALSE(file.SenseKeyText(static_cast<std::uint8_t>(senseKey)).empty()) << senseKey;
  }
  // Only the low four bits select the text: 0xF5 & 0x0F = 5.
  EXPECT_EQ(file.SenseKeyText(0xF5), file.SenseKeyText(5));
  EXPECT_NE(file.SenseKeyText(5), file.SenseKeyText(6));

  // A conversion that does not suit its argument would stay literal, so the full sentences also
  // prove that the shipped templates fit these arguments.
  EXPECT_EQ(FormatTemplate(file.Message("ERR_CW_BLOCKS_WRITTEN"), {1234LL}),
            "1234 blocks written.");
  EXPECT_EQ(FormatTemplate(file.Message("ERR_CW_NOT_ENOUGH_SPACE"), {700000LL, 1024LL}),
            "Not enough free space: 700000 KB needed, 1024 KB free.");
}

TEST(MessageFile, DefaultPlaceIsBesideTheModuleThatHoldsTheLibrary) {
  // Its address identifies the module that holds this test, so the library must be linked into a
  // module in the same folder for the paths to agree.
  static const char probe = 0;
  EXPECT_EQ(DefaultMessageFilePath(), platform::ModuleDirectory(&probe) + "/MSG/SCSI.MSG");
}

using MessageFileTest = TempFolder;

TEST_F(MessageFileTest, MissingFileOrKeysGiveEmptyTexts) {
  const MessageFile none(dir_ + "/MSG/SCSI.MSG");
  EXPECT_EQ(none.Error("USER_BREAK"), "");
  EXPECT_EQ(none.SenseKeyText(3), "");

  // Section 05 exists but is empty, which must read like a missing one. USER_BREAK is under ERROR,
  // so Message does not find it.
  const MessageFile partial(Write("MSG/SCSI.MSG", "[ERROR]\nUSER_BREAK=Stopped\n[05]\n"));
  EXPECT_EQ(partial.Error("USER_BREAK"), "Stopped");
  EXPECT_EQ(partial.Message("USER_BREAK"), "");
  EXPECT_EQ(partial.SenseKeyText(5), "");
}

TEST_F(MessageFileTest, LibraryTextsComeFromTheChosenFile) {
  const std::string path = Write("SCSI.MSG", "[ERROR]\nINTERNAL_ERROR=Broken\n");
  SetMessageFilePath(path);
  EXPECT_EQ(MessageFilePath(), path);
  EXPECT_EQ(MessageText("ERROR", "INTERNAL_ERROR"), "Broken");
  // An empty path restores the default; otherwise later tests would look in a folder that has been
  // removed.
  SetMessageFilePath({});
  EXPECT_EQ(MessageFilePath(), DefaultMessageFilePath());
}

TEST_F(MessageFileTest, ReaderEntriesAreReadAndMissingOnesWrittenBack) {
  struct Case {
    std::string stored;  // empty: no entry
    ReaderEntry entry;
    std::string afterwards;
  };
  // The form is opcode;swap, and each number must fit a byte. In "300;1" the opcode is too large
  // and reads as 0, while the swap stays 1 and the entry is kept. "x;1" has no leading number, so
  // it counts as missing and is overwritten with "0;0".
  const std::vector<Case> cases{
      {"40;1", {40, 1}, "40;1"},     {"216;0", {216, 0}, "216;0"},
      {"216", {216, 0}, "216"},      {"", {0, 0}, "0;0"},
      {"x;1", {0, 0}, "0;0"},        {";40", {0, 0}, "0;0"},
      {"300;1", {0, 1}, "300;1"},    {"40;z", {40, 0}, "40;z"},
      {"40;999", {40, 0}, "40;999"}, {"99999999999999999999;1", {0, 1}, "99999999999999999999;1"},
  };
  for (const Case& c : cases) {
    const std::string text =
        "[ERROR]\nUSER_BREAK=Stopped\n[READER]\n" +
        (c.stored.empty() ? std::string() : "YAMAHACRW4001=" + c.stored + "\n");
    const MessageFile file(Write("SCSI.MSG", text));
    const ReaderEntry entry = file.Reader("YAMAHA  CRW4001");
    EXPECT_EQ(entry.readOpcode, c.entry.readOpcode) << c.stored;
    EXPECT_EQ(entry.byteSwap, c.entry.byteSwap) << c.stored;
    EXPECT_EQ(file.Text("READER", "YAMAHACRW4001"), c.afterwards) << c.stored;
    EXPECT_EQ(file.Error("USER_BREAK"), "Stopped");
  }

  // No READER section yet: one is added, the rest stays as it was.
  const std::string path = Write("SCSI.MSG", "[ERROR]\nUSER_BREAK=Stopped\n");
  EXPECT_EQ(MessageFile(path).Reader("YAMAHA  CRW4001").readOpcode, 0);
  EXPECT_EQ(MessageFile(path).Text("READER", "YAMAHACRW4001"), "0;0");
  EXPECT_EQ(MessageFile(path).Error("USER_BREAK"), "Stopped");
}

TEST_F(MessageFileTest, HostileDriveTextsStayInsideTheirOwnKey) {
  const std::string original = "[ERROR]\nUSER_BREAK=Stopped\n[READER]\nGOODDRIVE=40;1\n";
  // The texts carry separators, section marks, line breaks, format characters and non-ASCII bytes.
  // "GOODDRIVE=0" must become a key of its own, not a new value for GOODDRIVE. The all-blank text
  // yields an empty key, so nothing is written for it.
  const std::vector<std::string> texts{
      "EVIL    DRIVE=216;1", "[ERROR] X", "GOODDRIVE=0",  ";GOODDRIVE", "../../etc/passwd",
      "A\nUSER_BREAK=hack",  "%s%n%x",    "\xff\xfe\x01", "        ",
  };
  for (const std::string& text : texts) {
    const std::string path = Write("SCSI.MSG", original);
    const MessageFile file(path);
    const ReaderEntry entry = file.Reader(text);
    EXPECT_EQ(entry.readOpcode, 0) << text;
    EXPECT_EQ(entry.byteSwap, 0) << text;
    EXPECT_EQ(file.Error("USER_BREAK"), "Stopped") << text;
    EXPECT_EQ(file.Text("READER", "GOODDRIVE"), "40;1") << text;
    // What was added is at most one line, and reading again finds it.
    const std::string after = ReadFile(path);
    // Must stop the test on failure, because the count below starts at original.size() within
    // after.
    ASSERT_TRUE(after.starts_with(original)) << text;
    EXPECT_LE(std::count(after.begin() + static_cast<long>(original.size()), after.end(), '\n'), 1)
        << text;
    EXPECT_EQ(file.Reader(text).readOpcode, 0);
    EXPECT_EQ(ReadFile(path), after) << text;
  }
}

TEST(FormatTemplate, AppliesOnlyConversionsThatSuitTheirArgument) {
  struct Case {
    std::string text;
    std::vector<TemplateArg> args;
    std::string expected;
  };
  // Arguments are used in order, and a conversion left without one stays as text: "%d and %d" with
  // 1 gives "1 and %d". Huge widths and flags that do not suit the conversion are refused as well.
  const std::vector<Case> cases{
      {"%ld blocks written.", {1234LL}, "1234 blocks written."},
      {"%d of %d", {1LL, 2LL}, "1 of 2"},
      {"%Ld", {-5LL}, "-5"},
      {"%03d|%-4d|%+d", {7LL, 7LL, 7LL}, "007|7   |+7"},
      {"%02x %X %o %#x %u", {255LL, 255LL, 8LL, 16LL, 3LL}, "ff FF 10 0x10 3"},
      {"%c%c", {72LL, 105LL}, "Hi"},
      {"%s!", {std::string_view("file")}, "file!"},
      {"[%-6s][%6s][%.2s]",
       {std::string_view("ab"), std::string_view("ab"), std::string_view("abcdef")},
       "[ab    ][    ab][ab]"},
      {"100%%", {}, "100%"},
      // what it refuses stays literal
      {"%s", {1LL}, "%s"},
      {"%d", {std::string_view("x")}, "%d"},
      {"%d and %d", {1LL}, "1 and %d"},
      {"%n%p%f%e", {1LL, 2LL}, "%n%p%f%e"},
      {"%1000d", {1LL}, "%1000d"},
      {"%.1000d", {1LL}, "%.1000d"},
      {"%#d %0s %.3c", {1LL, std::string_view("x"), 65LL}, "%#d %0s %.3c"},
      {"%", {1LL}, "%"},
      {"end %l", {1LL}, "end %l"},
      // a text argument is never read as a template
      {"%s", {std::string_view("%n%s%d")}, "%n%s%d"},
  };
  for (const Case& c : cases) {
    std::string result;
    // A braced list has its length fixed in the source, so the vector is unpacked by size. The
    // last branch reads five elements, so a case may have up to three arguments or exactly five.
    switch (c.args.size()) {
      case 0:
        result = FormatTemplate(c.text, {});
        break;
      case 1:
        result = FormatTemplate(c.text, {c.args[0]});
        break;
      case 2:
        result = FormatTemplate(c.text, {c.args[0], c.args[1]});
        break;
      case 3:
        result = FormatTemplate(c.text, {c.args[0], c.args[1], c.args[2]});
        break;
      default:
        result = FormatTemplate(c.text, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]});
    }
    EXPECT_EQ(result, c.expected) << c.text;
  }
}

TEST(DevlibFiles, LargeTransferFlagIsOffUntilSwitchedOn) {
  // Relies on no earlier test in the process leaving the flag on.
  EXPECT_FALSE(GetLargeTransfers());
  SetLargeTransfers(true);
  EXPECT_TRUE(GetLargeTransfers());
  SetLargeTransfers(false);
  EXPECT_FALSE(GetLargeTransfers());
}

TEST(DevlibFiles, CurrentFolder) {
  // Compared as text, so an added trailing separator would fail.
  EXPECT_EQ(GetCurrentDir(), fs::current_path().string());
}

}  // namespace
}  // namespace devlib
