// A settings file that the store cannot read in full, or cannot read at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/settings_notice.h"
#include "platform/settings_store.h"

namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::KeyPath;
using platform::NamedSetting;
using platform::SettingsHive;
using platform::SettingsStatus;
using platform::SettingsStore;

constexpr Hive kUser = Hive::kCurrentUser;
const KeyPath kOptions = "Software\\Velmoria\\WriteOptions";

std::mutex g_notice_mutex;
std::vector<std::string> g_notices;

void CaptureNotice(const std::string& sentence) {
  std::lock_guard lock(g_notice_mutex);
  g_notices.push_back(sentence);
}

class SettingsDamagedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/velmoria-damaged-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    Notices();
    platform::SetSettingsNoticeSinkForTesting(&CaptureNotice);
  }
  void TearDown() override {
    platform::SetSettingsNoticeSinkForTesting(nullptr);
    fs::remove_all(dir_);
  }

  // The notices told since the last call.
  static std::vector<std::string> Notices() {
    std::lock_guard lock(g_notice_mutex);
    return std::exchange(g_notices, {});
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void WriteFile(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir_;
};

const std::string kGood =
    "Velmoria Settings Version 1\n"
    "\n[Software\\Velmoria\\WriteOptions]\n"
    "\"WriteSpeed\"=dword:00000004\n";
const std::string kDevice = "\"Device\"=\"PLEXTOR\"\n";

TEST_F(SettingsDamagedFileTest, KeepsWhatCanBeReadAndKeepsTheFileAsideOnTheNextChange) {
  struct Case {
    const char* what;
    std::string text;
    bool device;      // "Device" can be read
    bool keptAside;   // the file was damaged, so the change keeps it aside
    const char* why;  // in the notice
  } const cases[] = {
      {"garbage line", kGood + "%%% not a setting %%%\n" + kDevice, true, true, "line 5"},
      {"truncated line", kGood + kDevice + "\"Recorder\"=\"YAMA", true, true, "line 6"},
      {"binary bytes", kGood + std::string("\x00\x01\xfe\xff\x1b[2J\n", 9) + kDevice, true, true,
       "line 5"},
      {"control byte in a text", kGood + "\"Bin\"=\"a\x02z\"\n" + kDevice, true, true, "line 5"},
      {"unknown kind of value", kGood + "\"Later\"=qword:0000000000000001\n" + kDevice, true, true,
       "unknown kind of value"},
      // The values below a key that cannot be read are not given to another.
      {"unreadable key",
       kGood + "[Software\\Velmoria\\Bad%4]\n\"Device\"=\"lost\"\n" +
           "[Software\\Velmoria\\WriteOptions]\n" + kDevice,
       true, true, "line 5"},
      {"unreadable key, its value only", kGood + "[Software\\Velmoria\\WriteOptions\n" + kDevice,
       false, true, "line 5"},
      // Nothing in them is left unread: nothing to keep aside.
      {"empty file", "", false, false, ""},
      {"byte order mark", "\xEF\xBB\xBF" + kGood + kDevice, true, false, ""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    SettingsStore store(dir_ + "/case" + std::to_string(i));
    const std::string path = store.HivePath(kUser);
    const std::string aside = path + ".damaged";
    WriteFile(path, c.text);
    const bool speed = !c.text.empty();

    EXPECT_EQ(store.ReadDword(kUser, kOptions, "WriteSpeed", 99), speed ? 4u : 99u);
    EXPECT_EQ(store.ReadString(kUser, kOptions, "Device", "none"), c.device ? "PLEXTOR" : "none");
    EXPECT_TRUE(Notices().empty());

    ASSERT_TRUE(store.SetDword(kUser, kOptions, "WriteSpeed", 12).ok());
    ASSERT_TRUE(store.SetString(kUser, kOptions, "Recorder", "PX-W1210A").ok());

    const std::vector<std::string> notices = Notices();
    if (c.keptAside) {
      EXPECT_EQ(ReadFile(aside), c.text);
      ASSERT_EQ(notices.size(), 1u);
      EXPECT_NE(notices[0].find(path + " "), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find(aside), std::string::npos) << notices[0];
      EXPECT_NE(notices[0].find(c.why), std::string::npos) << notices[0];
    } else {
      EXPECT_FALSE(fs::exists(aside));
      EXPECT_TRUE(notices.empty());
    }
    // The second change found the file whole again: no second copy.
    EXPECT_FALSE(fs::exists(aside + ".2"));

    // Another store on the folder (another process) reads the change and
    // everything that could be read, from a file that now reads whole.
    const SettingsStore other(store.directory());
    std::vector<NamedSetting> values;
    ASSERT_TRUE(other.ListValues(kUser, kOptions, &values).ok());
    std::vector<NamedSetting> expected = {{"WriteSpeed", platform::SettingValue::Dword(12)}};
    if (c.device)
      expected.push_back({"Device", platform::SettingValue::String("PLEXTOR")});
    expected.push_back({"Recorder", platform::SettingValue::String("PX-W1210A")});
    EXPECT_EQ(values, expected);
    SettingsHive hive;
    EXPECT_TRUE(SettingsHive::Parse(ReadFile(path), &hive).ok());
  }
}

// A file that another version of the program wrote may hold what only that
// version understands: it is read as far as this one can, and never
// rewritten; changes are not saved, and the user is told so once.
TEST_F(SettingsDamagedFileTest, AFileOfAnotherVersionIsReadButNeverRewritten) {
  SettingsStore store(dir_);
  const std::string path = store.HivePath(kUser);
  const std::string text = "Velmoria Settings Version 2\n" + kGood.substr(kGood.find('\n') + 1) +
                           kDevice + "\"Later\"=qword:0000000000000001\n";
  WriteFile(path, text);
  SettingsHive hive;
  EXPECT_EQ(SettingsHive::Parse(text, &hive).code, SettingsStatus::kOtherVersion);

  EXPECT_EQ(store.ReadDword(kUser, kOptions, "WriteSpeed", 99), 4u);
  EXPECT_EQ(store.ReadString(kUser, kOptions, "Device", "none"), "PLEXTOR");
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(store.SetDword(kUser, kOptions, "WriteSpeed", 12).code, SettingsStatus::kIoError);

  EXPECT_EQ(ReadFile(path), text);
  EXPECT_FALSE(fs::exists(path + ".damaged"));
  const std::vector<std::string> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find(path + " was written by another version"), std::string::npos)
      << notices[0];
}

TEST_F(SettingsDamagedFileTest, AnEarlierCopyIsNeverWrittenOver) {
  SettingsStore store(dir_);
  const std::string path = store.HivePath(kUser);
  const std::string first = kGood + "first damage\n";
  const std::string second = kGood + "second damage\n";
  WriteFile(path, first);
  ASSERT_TRUE(store.SetDword(kUser, kOptions, "WriteSpeed", 8).ok());
  WriteFile(path, second);
  ASSERT_TRUE(store.SetDword(kUser, kOptions, "WriteSpeed", 16).ok());

  EXPECT_EQ(ReadFile(path + ".damaged"), first);
  EXPECT_EQ(ReadFile(path + ".damaged.2"), second);
  EXPECT_EQ(store.ReadDword(kUser, kOptions, "WriteSpeed"), 16u);
  const std::vector<std::string> notices = Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_NE(notices[1].find(path + ".damaged.2"), std::string::npos) << notices[1];
}

TEST_F(SettingsDamagedFileTest, AFileThatCannotBeReadIsNeverReplacedAndTheUserIsToldWhy) {
  struct Case {
    const char* what;
    bool folder;  // a folder in the file's place; else a file nobody may read
    const char* why;
  } const cases[] = {
      {"a folder in its place", true, "Is a directory"},
      {"no permission", false, "Permission denied"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // The superuser reads any file whatever its mode.
    if (!c.folder && geteuid() == 0)
      continue;
    SettingsStore store(dir_ + "/case" + std::to_string(i));
    const std::string path = store.HivePath(kUser);
    if (c.folder) {
      WriteFile(path + "/inside", "kept");
    } else {
      WriteFile(path, kGood);
      fs::permissions(path, fs::perms::none);
    }

    EXPECT_EQ(store.ReadDword(kUser, kOptions, "WriteSpeed", 99), 99u);
    for (int attempt = 0; attempt < 2; ++attempt)
      EXPECT_EQ(store.SetDword(kUser, kOptions, "WriteSpeed", 12).code, SettingsStatus::kIoError);

    const std::vector<std::string> notices = Notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("not saved"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(path), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(c.why), std::string::npos) << notices[0];
    EXPECT_FALSE(fs::exists(path + ".damaged"));
    if (c.folder) {
      EXPECT_EQ(ReadFile(path + "/inside"), "kept");
    } else {
      fs::permissions(path, fs::perms::owner_read);
      EXPECT_EQ(ReadFile(path), kGood);
    }
  }
}

// Several threads, each with its own store on the same folder, change a
// damaged file at once: the first keeps it aside, the others find it whole,
// and no change is lost.
class SettingsDamagedFileThreads : public SettingsDamagedFileTest {};

TEST_F(SettingsDamagedFileThreads, OneCopyIsKeptAsideAndNoChangeIsLost) {
  constexpr int kThreads = 6;
  constexpr int kWrites = 5;
  const std::string damaged = kGood + "garbage\n" + kDevice;
  const SettingsStore store(dir_);
  const std::string path = store.HivePath(kUser);
  WriteFile(path, damaged);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      SettingsStore own(dir_);
      for (int i = 0; i < kWrites; ++i) {
        const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_TRUE(own.SetDword(kUser, kOptions, name, static_cast<uint32_t>(i)).ok());
      }
    });
  }
  for (auto& thread : threads)
    thread.join();

  std::vector<NamedSetting> values;
  ASSERT_TRUE(store.ListValues(kUser, kOptions, &values).ok());
  EXPECT_EQ(values.size(), size_t{kThreads} * kWrites + 2);
  EXPECT_EQ(store.ReadString(kUser, kOptions, "Device"), "PLEXTOR");
  EXPECT_EQ(ReadFile(path + ".damaged"), damaged);
  EXPECT_FALSE(fs::exists(path + ".damaged.2"));
  EXPECT_EQ(Notices().size(), 1u);
}

}  // namespace
