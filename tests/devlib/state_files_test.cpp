// What the device library keeps between runs goes to the user's state
// folder: the message file it ships is read, never written, and neither it
// nor the folder the program was started from gains a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/devlib/device_list_file.h"
#include "engine/devlib/message_file.h"
#include "engine/devlib/scsi_target.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {
namespace {

namespace fs = std::filesystem;
using devlib::ReaderEntry;

// The three [ERROR] keys cover the ways a shipped text can meet the state file: absent there,
// given another text, or given an empty one. A [READER] value is the opcode, a semicolon and the
// byte swap, so "40;1" reads as 40 and 1.
constexpr char kShipped[] =
    "[ERROR]\n"
    "ONLY_SHIPPED=From the installation.\n"
    "BOTH=Shipped text.\n"
    "EMPTIED=Shipped text.\n"
    "[READER]\n"
    "SHIPPEDDRIVE=40;1\n"
    "EDITEDDRIVE=40;1\n";

// A file that cannot be opened gives an empty string, so a missing file and an empty one look
// alike here.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The library's message file in an installation folder of its own, the
// state folder beside it, and a current folder that must stay empty.
class StateFilesTest : public ::testing::Test {
 protected:
  StateFilesTest() {
    fs::create_directories(folder_ + "/lib/MSG");
    // The stream is a temporary that closes at the end of this statement. The bytes are therefore
    // written before the time is set; a later flush would move the time forward again.
    std::ofstream(ShippedPath(), std::ios::binary) << kShipped;
    // Long ago, so that any rewrite shows in the time as well as the bytes.
    const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, ShippedPath().c_str(), times, 0);
    devlib::SetMessageFilePath(ShippedPath());
  }
  // The message file path outlives a single test, so it is cleared here. This body runs before the
  // members are destroyed, while inFolder_ and stateFolder_ still exist.
  ~StateFilesTest() override {
    devlib::SetMessageFilePath({});
    fs::remove_all(folder_);
  }

  // Changes state_ and the environment variable together, because StatePath builds its paths from
  // state_ and must name the folder the library uses.
  void UseStateFolder(const std::string& path) {
    state_ = path;
    setenv("VELMORIA_STATE_DIR", path.c_str(), 1);
  }
  std::string ShippedPath() const { return folder_ + "/lib/MSG/SCSI.MSG"; }
  std::string StatePath(const char* name) const { return state_ + "/" + name; }

  // Opens a new MessageFile for each lookup, so an entry found on a second call has come from the
  // files and not from the object. Looking up an unknown model is also what records it.
  static ReaderEntry Learn(const char* unit) {
    return devlib::MessageFile(devlib::LibraryMessageFile()).Reader(unit);
  }

  // Compares bytes, time and folder listings, since each catches something else: a rewrite with
  // equal bytes shows only in the time, and a stray file only in the listings. A failed ASSERT
  // leaves this helper, not the calling test.
  void ExpectShippedUntouched() const {
    EXPECT_EQ(ReadAll(ShippedPath()), kShipped);
    struct stat info {};
    ASSERT_EQ(stat(ShippedPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_TRUE(fs::is_empty(folder_ + "/cwd"));
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(folder_ + "/lib/MSG"))
      beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"SCSI.MSG"});
  }

  // Lets a member initializer create the folder before CurrentFolder's constructor receives its
  // path.
  static std::string Made(const std::string& path) {
    fs::create_directories(path);
    return path;
  }

  // Members are initialized in this order, and each later one uses an earlier one: both paths
  // build on folder_, and stateFolder_ needs state_. Reordering them would read strings not yet
  // constructed.
  std::string folder_ = MakeTestFolder();
  CurrentFolder inFolder_{Made(folder_ + "/cwd")};
  std::string state_ = folder_ + "/state";
  ScopedStateFolder stateFolder_{state_};
};

TEST_F(StateFilesTest, TheStateFileIsReadOverTheShippedOne) {
  fs::create_directories(state_);
  // The section is in lower case here but looked up as "ERROR", so this also checks that section
  // names match without regard to case.
  std::ofstream(StatePath("SCSI.MSG"), std::ios::binary) << "[error]\n"
                                                            "ONLY_STATE=Learned.\n"
                                                            "BOTH=The user's text.\n"
                                                            "EMPTIED=\n"
                                                            "[READER]\n"
                                                            "EDITEDDRIVE=216;0\n";
  const std::string stateBefore = ReadAll(StatePath("SCSI.MSG"));
  // An empty value in the state file hides the shipped text, so EMPTIED gives "" and not "Shipped
  // text.". NOWHERE gives "" as well: the text alone does not tell an emptied key from a missing
  // one.
  struct Case {
    const char* key;
    const char* text;
  } const cases[] = {
      {"ONLY_SHIPPED", "From the installation."},
      {"ONLY_STATE", "Learned."},
      {"BOTH", "The user's text."},
      {"EMPTIED", ""},
      {"NOWHERE", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(devlib::MessageText("ERROR", c.key), c.text) << c.key;
    EXPECT_EQ(devlib::MessageFile(devlib::LibraryMessageFile()).Error(c.key), c.text) << c.key;
  }
  // Blanks are dropped from the unit's name to form the key, so "SHIPPED DRIVE" finds
  // SHIPPEDDRIVE.
  const ReaderEntry shipped = Learn("SHIPPED DRIVE");
  EXPECT_EQ(shipped.readOpcode, 40);
  EXPECT_EQ(shipped.byteSwap, 1);
  // Two blanks vanish like one. The state file's "216;0" wins over the shipped "40;1".
  const ReaderEntry edited = Learn("EDITED  DRIVE");
  EXPECT_EQ(edited.readOpcode, 216);
  EXPECT_EQ(edited.byteSwap, 0);
  // Models with an entry teach nothing.
  EXPECT_EQ(ReadAll(StatePath("SCSI.MSG")), stateBefore);
  ExpectShippedUntouched();
}

TEST_F(StateFilesTest, NewModelsAreLearnedIntoTheStateFolder) {
  const ReaderEntry entry = Learn("NEW     DRIVE");
  EXPECT_EQ(entry.readOpcode, 0);
  EXPECT_EQ(entry.byteSwap, 0);
  // Only the new model is written, with zeros for both values; nothing is copied over from the
  // shipped file.
  EXPECT_EQ(ReadAll(StatePath("SCSI.MSG")), "[READER]\nNEWDRIVE=0;0\n");
  struct stat info {};
  ASSERT_EQ(stat(state_.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions: the folder is open to its owner
  // alone.
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  // A model already learned adds no second line, while another model is appended under the same
  // section.
  Learn("NEW     DRIVE");
  Learn("OTHER   DRIVE");
  EXPECT_EQ(ReadAll(StatePath("SCSI.MSG")), "[READER]\nNEWDRIVE=0;0\nOTHERDRIVE=0;0\n");
  EXPECT_EQ(devlib::MessageText("READER", "NEWDRIVE"), "0;0");
  EXPECT_EQ(devlib::MessageText("ERROR", "BOTH"), "Shipped text.");
  ExpectShippedUntouched();
}

TEST_F(StateFilesTest, TheLibraryDevicesUseThePair) {
  // The using declarations make the accessor callable from the test and inherit the constructors.
  struct Target : devlib::ScsiTarget {
    using ScsiTarget::MessageFile;
    using ScsiTarget::ScsiTarget;
  };
  zelk::AspiManager manager;
  const Target target(manager);
  EXPECT_EQ(target.MessageFile().path(), ShippedPath());
  EXPECT_EQ(target.MessageFile().overlayPath(), StatePath("SCSI.MSG"));
}

TEST_F(StateFilesTest, TheDeviceListLandsInTheStateFolder) {
  devlib::WriteDeviceListFile("YAMAHA  CDR400");
  // The second write replaces the first, so the list ends up holding one line.
  devlib::WriteDeviceListFile("PLEXTOR CD-R   PX-W1210S");
  EXPECT_EQ(ReadAll(StatePath("devicelist_cdr.txt")), "PLEXTOR CD-R   PX-W1210S\n");
  struct stat info {};
  ASSERT_EQ(stat(state_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ExpectShippedUntouched();
}

// A state folder that cannot be had costs what would be kept there, nothing
// else: texts still come from the shipped file and nothing lands elsewhere.
TEST_F(StateFilesTest, AStateFolderThatCannotBeMadeIsNoError) {
  std::ofstream(folder_ + "/file") << "not a folder";
  // The first path is itself a regular file and the second lies beneath one, so neither can be
  // created as a folder.
  for (const std::string& path : {folder_ + "/file", folder_ + "/file/velmoria"}) {
    SCOPED_TRACE(path);
    UseStateFolder(path);
    const ReaderEntry entry = Learn("NEW     DRIVE");
    EXPECT_EQ(entry.readOpcode, 0);
    EXPECT_EQ(Learn("SHIPPED DRIVE").readOpcode, 40);
    devlib::WriteDeviceListFile("YAMAHA  CDR400");
    EXPECT_EQ(devlib::MessageText("ERROR", "ONLY_SHIPPED"), "From the installation.");
    EXPECT_EQ(ReadAll(folder_ + "/file"), "not a folder");
    ExpectShippedUntouched();
  }
}

// A link planted at a state file's name is neither read, written through
// nor replaced.
TEST_F(StateFilesTest, ALinkInAStateFilesPlaceIsNotFollowed) {
  // The linked file holds values that would show if it were read: following the link would give
  // opcode 40 instead of 0.
  const std::string victimText = "[READER]\nNEWDRIVE=40;1\n";
  for (const char* name : {"SCSI.MSG", "devicelist_cdr.txt"}) {
    SCOPED_TRACE(name);
    // Each round starts with an empty state folder, so just one of the two names is a link and
    // nothing learned earlier remains.
    fs::remove_all(state_);
    fs::create_directories(state_);
    const std::string victim = folder_ + "/victim";
    std::ofstream(victim, std::ios::binary) << victimText;
    fs::create_symlink(victim, StatePath(name));

    EXPECT_EQ(Learn("NEW     DRIVE").readOpcode, 0);
    // With the link in the message file's place the model cannot be recorded, so its text is
    // empty. With the link in the device list's place SCSI.MSG is an ordinary file and receives
    // "0;0".
    EXPECT_EQ(devlib::MessageText("READER", "NEWDRIVE"),
              std::string(name) == "SCSI.MSG" ? "" : "0;0");
    devlib::WriteDeviceListFile("YAMAHA  CDR400");
    EXPECT_EQ(ReadAll(victim), victimText);
    // is_symlink looks at the link itself, so a file renamed over it would fail here even with the
    // victim unchanged.
    EXPECT_TRUE(fs::is_symlink(StatePath(name)));
    ExpectShippedUntouched();
  }
}

}  // namespace
}  // namespace devlib_test
