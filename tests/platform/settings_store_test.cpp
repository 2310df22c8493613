/*
 * Drives the settings store through real files in a new temporary folder for each test, checking
 * both what the calls return and the text left on disk. The fixture points one store at that
 * folder; a test writes through it, or plants a hand-made file first, and then reads back by key
 * path and value name. Some checks leave the disk out and parse text straight into a hive. The
 * concurrency tests give each thread or forked process its own store object on one folder, and the
 * process test uses a hook just before the rename to kill a writer in mid-write.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using platform::Hive;
using platform::KeyPath;
using platform::NamedSetting;
using platform::SettingsHive;
using platform::SettingsStatus;
using platform::SettingsStore;
using platform::SettingValue;

constexpr Hive kUser = Hive::kCurrentUser;
constexpr Hive kMachine = Hive::kLocalMachine;

class SettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // This must be a writable array and not a pointer to a literal, because mkdtemp puts the
    // chosen name over the six X characters in place.
    char pattern[] = "/tmp/velmoria-settings-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The config folder is not created here, so the first successful write through the store has
    // to make it.
    store_ = SettingsStore(dir_ + "/config");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the raw bytes, with no line-ending conversion. A file that cannot be opened gives an
  // empty string, so comparing with expected text also catches a missing file.
  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Makes the parent folders first, since a test may plant a file before the store has written
  // anything. The temporary stream closes at the end of its statement, so the text is complete
  // before the next store call reads it.
  void WriteFile(const std::string& path, const std::string& text) const {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  std::string dir_;
  // SetUp replaces this object once the temporary folder is known; test bodies work with the
  // replacement.
  SettingsStore store_{""};
};

TEST_F(SettingsStoreTest, RoundTripInTheRegistryExportForm) {
  const KeyPath options = "Software\\Velmoria\\WriteOptions";
  ASSERT_TRUE(store_.SetDword(kUser, options, "WriteSpeed", 10).ok());
  ASSERT_TRUE(store_.SetString(kUser, options, "Device", "PLEXTOR").ok());
  // An empty value name stands for the unnamed value of the key, which the file shows as @ instead
  // of a quoted name.
  ASSERT_TRUE(store_.SetString(kUser, options, "", "unnamed").ok());
  ASSERT_TRUE(
      store_.SetDword(kMachine, "SOFTWARE\\Velmoria\\DRIVER1", "FORCECWDRV", 0xFFFFFFFF).ok());

  std::string text;
  uint32_t number = 0;
  EXPECT_TRUE(store_.GetString(kUser, options, "Device", &text).ok());
  EXPECT_EQ(text, "PLEXTOR");
  EXPECT_TRUE(store_.GetDword(kUser, options, "WriteSpeed", &number).ok());
  EXPECT_EQ(number, 10u);
  EXPECT_EQ(store_.ReadString(kUser, options, ""), "unnamed");
  EXPECT_EQ(store_.ReadDword(kMachine, "SOFTWARE\\Velmoria\\DRIVER1", "FORCECWDRV"), 0xFFFFFFFFu);
  // The hives are separate.
  EXPECT_EQ(store_.GetDword(kMachine, options, "WriteSpeed", &number).code,
            SettingsStatus::kNotFound);

  // The whole text is compared, so it fixes the layout: the header line, a section for each parent
  // level before its child, values in the order they were first set, and numbers as eight
  // lower-case hex digits (10 becomes 0000000a).
  EXPECT_EQ(ReadFile(store_.HivePath(kUser)),
            "Velmoria Settings Version 1\n"
            "\n[Software]\n"
            "\n[Software\\Velmoria]\n"
            "\n[Software\\Velmoria\\WriteOptions]\n"
            "\"WriteSpeed\"=dword:0000000a\n"
            "\"Device\"=\"PLEXTOR\"\n"
            "@=\"unnamed\"\n");
  EXPECT_EQ(store_.HivePath(kMachine), dir_ + "/config/HKEY_LOCAL_MACHINE.reg");
}

TEST_F(SettingsStoreTest, NamesIgnoreCaseButKeepBlanksAndFirstSpelling) {
  ASSERT_TRUE(store_.SetDword(kUser, "Software\\App\\General", "WriteSpeed", 4).ok());
  // Differs from the call above only in case, so it must change the same value from 4 to 8 and not
  // add a second key or value. The listing below therefore shows 8 under the first spelling,
  // WriteSpeed.
  ASSERT_TRUE(store_.SetDword(kUser, "SOFTWARE\\app\\GENERAL", "writespeed", 8).ok());
  // The trailing blank makes this a different value name, just as the leading blank in the next
  // call makes a different key.
  ASSERT_TRUE(store_.SetString(kUser, "Software\\App\\General", "WriteSpeed ", "blank").ok());
  ASSERT_TRUE(store_.SetString(kUser, "Software\\App\\ General", "x", "y").ok());
  ASSERT_TRUE(store_.CreateKey(kUser, "Software\\App\\alpha").ok());
  ASSERT_TRUE(store_.CreateKey(kUser, "Software\\App\\Beta").ok());

  std::vector<NamedSetting> values;
  ASSERT_TRUE(store_.ListValues(kUser, "software\\APP\\general", &values).ok());
  EXPECT_EQ(values, (std::vector<NamedSetting>{{"WriteSpeed", SettingValue::Dword(8)},
                                               {"WriteSpeed ", SettingValue::String("blank")}}));
  std::vector<std::string> subkeys;
  ASSERT_TRUE(store_.ListSubkeys(kUser, "SOFTWARE\\APP", &subkeys).ok());
  // Subkeys come back sorted without regard to case, not in creation order. A plain byte
  // comparison would put Beta and General before alpha.
  EXPECT_EQ(subkeys, (std::vector<std::string>{" General", "alpha", "Beta", "General"}));
  EXPECT_TRUE(store_.KeyExists(kUser, "software\\app\\BETA").ok());
}

TEST_F(SettingsStoreTest, EnumerationDeletionAndClearResults) {
  const KeyPath drives = "SOFTWARE\\Velmoria\\DRIVER1";
  ASSERT_TRUE(
      store_.SetString(kMachine, drives.Child("PLEXTOR CD-R PX-W1210A"), "Device", "x").ok());
  // Writing two levels down also creates the missing level between. The listing that follows shows
  // just the direct children, so Sub does not appear in it.
  ASSERT_TRUE(store_.SetDword(kMachine, drives.Child("YAMAHA CRW4416S").Child("Sub"), "n", 1).ok());
  std::vector<std::string> subkeys;
  ASSERT_TRUE(store_.ListSubkeys(kMachine, drives, &subkeys).ok());
  EXPECT_EQ(subkeys, (std::vector<std::string>{"PLEXTOR CD-R PX-W1210A", "YAMAHA CRW4416S"}));

  std::string text;
  uint32_t number = 0;
  // The value is found through a differently cased key, and holds text. Asking for a number must
  // report the wrong type, which callers can tell apart from a missing value.
  EXPECT_EQ(
      store_.GetDword(kMachine, drives.Child("plextor cd-r px-w1210a"), "Device", &number).code,
      SettingsStatus::kWrongType);
  EXPECT_EQ(
      store_.GetString(kMachine, drives.Child("YAMAHA CRW4416S").Child("Sub"), "n", &text).code,
      SettingsStatus::kWrongType);
  // Child takes its name whole: a backslash in it is no level.
  EXPECT_EQ(store_.GetDword(kMachine, drives.Child("YAMAHA CRW4416S\\Sub"), "n", &number).code,
            SettingsStatus::kNotFound);
  EXPECT_EQ(store_.DeleteValue(kMachine, drives, "nothing").code, SettingsStatus::kNotFound);
  EXPECT_EQ(store_.DeleteKey(kMachine, "SOFTWARE\\Nothing").code, SettingsStatus::kNotFound);
  // An empty path means the root of the hive, which can neither be deleted nor hold values of its
  // own.
  EXPECT_EQ(store_.DeleteKey(kMachine, KeyPath()).code, SettingsStatus::kInvalidName);
  EXPECT_EQ(store_.SetString(kMachine, KeyPath(), "AtRoot", "x").code,
            SettingsStatus::kInvalidName);
  EXPECT_EQ(store_.SetString(kMachine, drives.Child(""), "x", "y").code,
            SettingsStatus::kInvalidName);
  // A single level of 256 characters is refused as a name, like the empty level above.
  EXPECT_EQ(store_.SetString(kMachine, drives.Child(std::string(256, 'k')), "x", "y").code,
            SettingsStatus::kInvalidName);
  EXPECT_EQ(store_.ReadString(kMachine, drives, "missing", "fallback"), "fallback");

  // Removing the last value of a key leaves the key itself in place, as the next check shows.
  ASSERT_TRUE(store_.DeleteValue(kMachine, drives.Child("PLEXTOR CD-R PX-W1210A"), "DEVICE").ok());
  EXPECT_TRUE(store_.KeyExists(kMachine, drives.Child("PLEXTOR CD-R PX-W1210A")).ok());
  // Deleting a key takes everything below it along, so Sub must be gone too.
  ASSERT_TRUE(store_.DeleteKey(kMachine, drives.Child("yamaha crw4416s")).ok());
  EXPECT_EQ(store_.KeyExists(kMachine, drives.Child("YAMAHA CRW4416S").Child("Sub")).code,
            SettingsStatus::kNotFound);
  // The vector still holds two names from the earlier listing; expecting exactly one proves that
  // the call replaces the old contents.
  ASSERT_TRUE(store_.ListSubkeys(kMachine, drives, &subkeys).ok());
  EXPECT_EQ(subkeys, (std::vector<std::string>{"PLEXTOR CD-R PX-W1210A"}));

  // Nothing on disk yet for the other hive: not found, and no file made.
  EXPECT_EQ(store_.KeyExists(kUser, "Software").code, SettingsStatus::kNotFound);
  EXPECT_FALSE(fs::exists(store_.HivePath(kUser)));
}

TEST_F(SettingsStoreTest, HostileNamesStayInsideTheirOwnKey) {
  // Each name would upset a careless writer or reader: separators, line breaks, quotes, section
  // brackets, escape signs. %41%5C must come back as typed and not be decoded to A and a
  // backslash. The explicit length 8 keeps the bytes after the NUL, where the string would
  // otherwise end. The literal with Gr is split in two because the letter e would otherwise be
  // read as a further digit of the hex escape before it.
  const std::string hostile[] = {
      "a/b",
      "../..",
      "x]\n[Software\\Evil]",
      "[Evil]",
      "back\\slash",
      "name\"=\"injected",
      "k=v",
      "%41%5C",
      "line\nbreak\r\n",
      std::string("nul\0byte", 8),
      "\x01\x1f\x7f",
      "\xff\xfe not utf-8 \xc3",
      "Gr\xc3\xbc\xc3\x9f"
      "e \xe2\x82\xac",
      " blanks around ",
      "@",
      ";comment",
      "\"",
      "\\",
      "%",
  };
  const KeyPath base = "Software\\Hostile";
  for (const std::string& name : hostile) {
    // PrintToString escapes control bytes, so a failure message stays legible.
    SCOPED_TRACE(::testing::PrintToString(name));
    // The same string serves as key name, value name and text, so one write tries the escaping in
    // all three places.
    ASSERT_TRUE(store_.SetString(kUser, base.Child(name), name, name).ok());
    std::string text;
    ASSERT_TRUE(store_.GetString(kUser, base.Child(name), name, &text).ok());
    EXPECT_EQ(text, name);
  }
  // Each name made exactly one key, directly below the base, and nothing else.
  std::vector<std::string> subkeys;
  ASSERT_TRUE(store_.ListSubkeys(kUser, base, &subkeys).ok());
  EXPECT_EQ(subkeys.size(), std::size(hostile));
  // A name that broke out of its quotes or brackets would show up as an extra key, at the root or
  // beside Hostile below Software. The two listings look in both places.
  ASSERT_TRUE(store_.ListSubkeys(kUser, KeyPath(), &subkeys).ok());
  EXPECT_EQ(subkeys, (std::vector<std::string>{"Software"}));
  ASSERT_TRUE(store_.ListSubkeys(kUser, "Software", &subkeys).ok());
  EXPECT_EQ(subkeys, (std::vector<std::string>{"Hostile"}));
  for (const std::string& name : hostile) {
    std::vector<NamedSetting> values;
    ASSERT_TRUE(store_.ListValues(kUser, base.Child(name), &values).ok());
    EXPECT_EQ(values, (std::vector<NamedSetting>{{name, SettingValue::String(name)}}));
    std::vector<std::string> below;
    ASSERT_TRUE(store_.ListSubkeys(kUser, base.Child(name), &below).ok());
    EXPECT_TRUE(below.empty());
  }
  // The file stays readable text: no control byte but the line feeds, and
  // every line a key, a value or blank.
  const std::string file = ReadFile(store_.HivePath(kUser));
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and fail the
  // comparison with 0x20.
  for (char c : file)
    EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  std::istringstream lines(file);
  std::string line;
  // Takes the header off first, because it would not pass the test on first characters in the loop
  // below.
  std::getline(lines, line);
  EXPECT_EQ(line, "Velmoria Settings Version 1");
  while (std::getline(lines, line))
    EXPECT_TRUE(line.empty() || line[0] == '[' || line[0] == '"' || line[0] == '@') << line;
}

TEST_F(SettingsStoreTest, HandWrittenFilesReadLeniently) {
  // Mixes what a person might type: no header, a comment line, both kinds of line ending, blanks
  // around brackets and the equals sign, a one-digit number and a raw tab. The last section names
  // Software\App again in other case, so its values join the first section's.
  WriteFile(store_.HivePath(kUser),
            "; written by hand, no header line\r\n"
            "\r\n"
            "  [Software\\App]  \r\n"
            "\"Speed\" = dword:A\r\n"
            "\t\"Tab\"=\"a\tb\"\r\n"
            "[software\\APP\\Sub/Key]\n"
            "@=\"d\"\n"
            "[SOFTWARE\\app]\n"
            "\"speed\"=dword:ffffffff\n"
            "\"Esc\"=\"q\\\"\\\\\\x41\"\n");
  // Speed is set first to hex A, which is 10, and then to ffffffff under the same key; the later
  // line wins.
  EXPECT_EQ(store_.ReadDword(kUser, "Software\\App", "SPEED"), 0xFFFFFFFFu);
  EXPECT_EQ(store_.ReadString(kUser, "Software\\App", "tab"), "a\tb");
  // In the file the text is q, an escaped quote, an escaped backslash and \x41, the code of A.
  EXPECT_EQ(store_.ReadString(kUser, "Software\\App", "Esc"), "q\"\\A");
  // A slash does not separate levels, so Sub/Key is one key name directly below App.
  EXPECT_EQ(store_.ReadString(kUser, KeyPath("Software\\App").Child("Sub/Key"), ""), "d");
  std::vector<NamedSetting> values;
  ASSERT_TRUE(store_.ListValues(kUser, "Software\\App", &values).ok());
  // Three values: Speed, Tab and Esc. The second speed line changed the first one and added
  // nothing.
  EXPECT_EQ(values.size(), 3u);
}

// Reading takes time in proportion to the file: a key nested tens of
// thousands of levels deep and a key with a hundred thousand values are read
// in well under a second, where work that grows with the square of either
// would take minutes.
TEST_F(SettingsStoreTest, DeepAndWideFilesReadInLinearTime) {
  constexpr int kDepth = 50000;
  constexpr int kValues = 100000;
  std::string deep;
  // Builds a single path k0\k1\...\k9\k0 and so on; one section line with it creates all 50000
  // levels.
  for (int i = 0; i < kDepth; ++i)
    deep += (i ? "\\k" : "k") + std::to_string(i % 10);
  std::string wide = "[Wide]\n";
  for (int i = 0; i < kValues; ++i)
    wide += "\"v" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
  // Repeats the last name in other case. The loop gave v99999 the value 9, so reading 7 later
  // proves that this line changed it.
  wide += "\"V99999\"=dword:7\n";
  WriteFile(store_.HivePath(kUser), "[" + deep + "]\n\"Name\"=\"deepest\"\n" + wide);

  EXPECT_EQ(store_.ReadString(kUser, deep, "name"), "deepest");
  EXPECT_EQ(store_.ReadDword(kUser, "Wide", "v12345"), 5u);
  // A name set twice keeps its first place and its last value.
  std::vector<NamedSetting> values;
  ASSERT_TRUE(store_.ListValues(kUser, "Wide", &values).ok());
  ASSERT_EQ(values.size(), static_cast<size_t>(kValues));
  EXPECT_EQ(values.back(), (NamedSetting{"v99999", SettingValue::Dword(7)}));
  std::vector<std::string> subkeys;
  // The deepest level is 49999, named k9, so cutting three characters removes the backslash and
  // that name and leaves its parent.
  ASSERT_TRUE(store_.ListSubkeys(kUser, deep.substr(0, deep.size() - 3), &subkeys).ok());
  EXPECT_EQ(subkeys, std::vector<std::string>{"k9"});
  // Deleting a value keeps the others found by name and in their order.
  SettingsHive hive;
  ASSERT_TRUE(SettingsHive::Parse(wide, &hive).ok());
  // v0 is the first value, so removing it moves all the others up one place. The lookups that
  // follow would fail if names still led to the old positions.
  ASSERT_TRUE(hive.DeleteValue("Wide", "v0").ok());
  SettingValue value;
  ASSERT_TRUE(hive.GetValue("Wide", "V99999", &value).ok());
  EXPECT_EQ(value, SettingValue::Dword(7));
  ASSERT_TRUE(hive.GetValue("Wide", "v1", &value).ok());
  EXPECT_EQ(value, SettingValue::Dword(1));
  EXPECT_EQ(hive.GetValue("Wide", "v0", &value).code, SettingsStatus::kNotFound);
  ASSERT_TRUE(hive.ListValues("Wide", &values).ok());
  EXPECT_EQ(values.front().name, "v1");
}

// What a damaged file costs, and what becomes of it, is in
// settings_damaged_file_test.cpp.
TEST_F(SettingsStoreTest, UnreadableLinesAreNamedByLine) {
  struct Case {
    const char* text;
    const char* line;
  } const cases[] = {
      {"\"Orphan\"=\"value before any key\"\n", "line 1"},
      {"[Software\n", "line 1"},
      {"[Software]\n\"a\"=\"unterminated\n", "line 2"},
      {"[Software]\n\"a\"=\"x\" trailing\n", "line 2"},
      {"[Software]\n\"a\"=hex:01,02\n", "line 2"},
      {"[Software]\n\"a\"=dword:123456789\n", "line 2"},
      {"[Software]\n\"a\"=dword:\n", "line 2"},
      {"[Software]\n\"a\"=dword:12g4\n", "line 2"},
      {"[Software]\n\"a\"\"x\"\n", "line 2"},
      {"[Software]\n\"\"=\"empty name\"\n", "line 2"},
      {"[Software]\n\"a\"=\"bad \\q escape\"\n", "line 2"},
      {"[Software]\n\"a\"=\"bad \\x4 escape\"\n", "line 2"},
      {"[Software]\nplain=text\n", "line 2"},
      {"[Software\\\\Empty]\n", "line 1"},
      {"[Software\\Bad%4]\n", "line 1"},
      {"[Soft]ware]\n", "line 1"},
      {"[]\n", "line 1"},
      {"\n\n[Software]\n\"raw\x01control\"=\"x\"\n", "line 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsHive hive;
    // Parsing reports the damage through its status, and the detail names the line.
    const SettingsStatus read = SettingsHive::Parse(c.text, &hive);
    EXPECT_EQ(read.code, SettingsStatus::kMalformed);
    EXPECT_NE(read.detail.find(c.line), std::string::npos) << read.detail;
  }
}

TEST_F(SettingsStoreTest, ConfigurationDirectoryComesFromTheEnvironment) {
  const char* names[] = {"VELMORIA_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"};
  // Keeps whether a variable was set apart from its text, since unset and empty must be restored
  // differently. The text is copied because later setenv calls may invalidate what getenv
  // returned.
  std::vector<std::pair<bool, std::string>> saved;
  for (const char* name : names) {
    const char* value = getenv(name);
    saved.emplace_back(value != nullptr, value ? value : "");
  }
  // A null entry means the variable is unset. VELMORIA_CONFIG_DIR wins and is used as it stands;
  // an empty one is passed over. XDG_CONFIG_HOME comes next with /velmoria added, but a relative
  // path there is ignored in favour of HOME.
  struct Case {
    const char* config;
    const char* xdg;
    const char* home;
    const char* expected;
  } const cases[] = {
      {"/cfg/v", "/xdg", "/home/u", "/cfg/v"},
      {"", "/xdg", "/home/u", "/xdg/velmoria"},
      {nullptr, "relative", "/home/u", "/home/u/.config/velmoria"},
      {nullptr, nullptr, "/home/u", "/home/u/.config/velmoria"},
  };
  for (const Case& c : cases) {
    const char* values[] = {c.config, c.xdg, c.home};
    for (int i = 0; i < 3; ++i) {
      if (values[i])
        setenv(names[i], values[i], 1);
      else
        unsetenv(names[i]);
    }
    // EXPECT lets a failing row carry on to the loop that restores the environment; ASSERT would
    // leave the test before it.
    EXPECT_EQ(platform::SettingsDirectory(), c.expected);
    EXPECT_EQ(SettingsStore().directory(), c.expected);
  }
  // The environment belongs to the whole process, so changes left in place would reach tests that
  // run later.
  for (int i = 0; i < 3; ++i) {
    if (saved[static_cast<size_t>(i)].first)
      setenv(names[i], saved[static_cast<size_t>(i)].second.c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST_F(SettingsStoreTest, EditAppliesSeveralChangesOrNone) {
  ASSERT_TRUE(store_.SetString(kUser, "Software\\A", "keep", "1").ok());
  const std::string before = ReadFile(store_.HivePath(kUser));
  // The status the callback returns decides the outcome. The new value is set in the hive, but the
  // failed deletion is returned, so none of it may reach the file, which is compared byte for
  // byte.
  const SettingsStatus failed = store_.Edit(kUser, [](SettingsHive& hive) {
    hive.SetValue("Software\\A", "new", SettingValue::Dword(1));
    return hive.DeleteValue("Software\\A", "missing");
  });
  EXPECT_EQ(failed.code, SettingsStatus::kNotFound);
  EXPECT_EQ(ReadFile(store_.HivePath(kUser)), before);
  ASSERT_TRUE(store_
                  .Edit(kUser,
                        [](SettingsHive& hive) {
                          // This result is dropped; the callback answers with the status of the
                          // second change alone.
                          hive.SetValue("Software\\A", "x", SettingValue::Dword(1));
                          return hive.SetValue("Software\\B", "y", SettingValue::String("2"));
                        })
                  .ok());
  EXPECT_EQ(store_.ReadDword(kUser, "Software\\A", "x"), 1u);
  EXPECT_EQ(store_.ReadString(kUser, "Software\\B", "y"), "2");
}

// Several threads, each with its own store object on the same folder, change
// different values of one key at once; the lock keeps every change.
class SettingsStoreThreads : public SettingsStoreTest {};

TEST_F(SettingsStoreThreads, EveryChangeIsKept) {
  constexpr int kThreads = 6;
  constexpr int kWrites = 15;
  std::vector<std::thread> threads;
  const std::string directory = store_.directory();
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, directory] {
      // A store of its own means that no thread can rely on state kept in a shared object.
      SettingsStore own(directory);
      for (int i = 0; i < kWrites; ++i) {
        const std::string name = "T" + std::to_string(t) + "_" + std::to_string(i);
        EXPECT_TRUE(own.SetDword(kUser, "Software\\Race", name, static_cast<uint32_t>(i)).ok());
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  std::vector<NamedSetting> values;
  ASSERT_TRUE(store_.ListValues(kUser, "Software\\Race", &values).ok());
  // All 6 * 15 = 90 names differ, so a change overwritten by another thread's older copy of the
  // file would show as a smaller count.
  EXPECT_EQ(values.size(), size_t{kThreads} * kWrites);
}

// A child process that writes A0, A1, ... and reports each finished write
// through `report`; it dies by SIGKILL inside write number `die_at` (after
// the temporary file is complete, before the rename, with the lock held) or,
// with die_at < 0, whenever the parent kills it.
int g_die_at = -1;
// Index of the write in progress, starting at 0, set before the write begins so that the hook can
// compare it. Each forked child has its own copy.
int g_writes_started = 0;

// Called between the finished temporary file and the rename. SIGKILL cannot be caught, so no
// cleanup runs and the temporary file stays behind. With g_die_at at -1 the comparison never
// matches.
void DieMidWrite(const std::string&) {
  if (g_writes_started == g_die_at)
    raise(SIGKILL);
}

// Loops until killed, or until a failure ends it with code 3 (store) or 4 (pipe). It never
// returns, so the child cannot run on into the parent's part of the test.
[[noreturn]] void WriterA(const std::string& directory, int die_at, int report) {
  g_die_at = die_at;
  platform::SetBeforeRenameHookForTesting(&DieMidWrite);
  SettingsStore store(directory);
  for (int i = 0;; ++i) {
    g_writes_started = i;
    if (!store.SetString(kUser, "Software\\Shared", "A" + std::to_string(i), "a").ok())
      _exit(3);
    // Reports only after the store call has succeeded, so a reported index stands for a saved
    // value. The reverse does not hold: a kill between the two leaves a saved value unreported.
    if (write(report, &i, sizeof(i)) != sizeof(i))
      _exit(4);
  }
}

// Exit code 0 means that all writes succeeded, even with the other writer dying alongside. _exit
// skips the exit handlers inherited from the test process.
[[noreturn]] void WriterB(const std::string& directory, int count) {
  SettingsStore store(directory);
  for (int i = 0; i < count; ++i) {
    if (!store
             .SetDword(kUser, "Software\\Shared", "B" + std::to_string(i), static_cast<uint32_t>(i))
             .ok())
      _exit(3);
  }
  _exit(0);
}

TEST_F(SettingsStoreTest, TwoProcessesAndAKilledWriterLoseNothing) {
  struct Case {
    int die_at;      // write during which A kills itself; -1: the parent kills it
    int kill_after;  // reports the parent waits for before killing A
  } const cases[] = {{25, 0}, {-1, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.die_at);
    // Clears the previous round's folder, whose values could otherwise hide a loss in this one.
    fs::remove_all(store_.directory());
    ASSERT_TRUE(store_.SetString(kUser, "Software\\Earlier", "Kept", "before the race").ok());
    ASSERT_TRUE(store_.SetDword(kMachine, "Software\\Earlier", "Other", 7).ok());
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    constexpr int kWritesOfB = 60;
    const pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {
      close(pipe_fds[0]);
      WriterA(store_.directory(), c.die_at, pipe_fds[1]);
    }
    // The parent's copy of the write end must go before the read loop, or read would never see the
    // end of the pipe. Closing it before the second fork also keeps B from inheriting it.
    close(pipe_fds[1]);
    const pid_t b = fork();
    ASSERT_GE(b, 0);
    if (b == 0)
      WriterB(store_.directory(), kWritesOfB);

    int last_reported = -1;
    int reports = 0;
    int index = 0;
    // Ends when A is dead and the pipe is drained, so reports sent before a kill took effect are
    // still counted.
    while (read(pipe_fds[0], &index, sizeof(index)) == sizeof(index)) {
      last_reported = index;
      // The count rises only in the case where the parent does the killing, and the equality sends
      // the signal once, at the 20th report, which carries index 19 if none is skipped.
      if (c.die_at < 0 && ++reports == c.kill_after)
        kill(a, SIGKILL);
    }
    close(pipe_fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(a, &status, 0), a);
    // Requires death by the signal, so an early exit with code 3 or 4 cannot pass for the planned
    // kill.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_EQ(waitpid(b, &status, 0), b);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (c.die_at >= 0) {
      // Dying inside write 25 means that 24 was the last one reported.
      EXPECT_EQ(last_reported, c.die_at - 1);
    }

    std::vector<NamedSetting> values;
    ASSERT_TRUE(store_.ListValues(kUser, "Software\\Shared", &values).ok());
    // The fallback 999 lies outside the written range 0 to 59, so a missing value cannot look
    // correct.
    for (int i = 0; i < kWritesOfB; ++i)
      EXPECT_EQ(store_.ReadDword(kUser, "Software\\Shared", "B" + std::to_string(i), 999),
                static_cast<uint32_t>(i));
    // Checks just the reported writes. When the parent does the killing, the next one may or may
    // not have been saved, so nothing is claimed about it.
    for (int i = 0; i <= last_reported; ++i)
      EXPECT_EQ(store_.ReadString(kUser, "Software\\Shared", "A" + std::to_string(i)), "a") << i;
    if (c.die_at >= 0) {
      std::string text;
      // The writer died before the rename, so its unfinished value must not be visible.
      EXPECT_EQ(
          store_.GetString(kUser, "Software\\Shared", "A" + std::to_string(c.die_at), &text).code,
          SettingsStatus::kNotFound);
    }
    EXPECT_EQ(store_.ReadString(kUser, "Software\\Earlier", "Kept"), "before the race");
    EXPECT_EQ(store_.ReadDword(kMachine, "Software\\Earlier", "Other"), 7u);

    // The next writer clears what the killed one left behind.
    ASSERT_TRUE(store_.SetString(kUser, "Software\\After", "x", "y").ok());
    for (const auto& entry : fs::directory_iterator(store_.directory())) {
      const std::string name = entry.path().filename();
      EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;
    }
  }
}

}  // namespace
