/*
 * Builds playlist bytes with the host_playlist writer, has CHostPlaylistFile read them and
 * compares the result code, base path and entries with each case's expectation. Format tests go
 * through real files in a temporary folder, while most re-rooting cases read from memory with a
 * stubbed existence check, so their paths need not exist. The path functions are also tested
 * directly, and the last test loads what the separate command line tool wrote. A recorded base
 * path that differs from the path being read makes entries candidates for re-rooting, so a new
 * case must choose both on purpose.
 */
#include "launcher/host_playlist_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "tests/launcher/temp_folder.h"
#include "tools/host_playlist/host_playlist_writer.h"

namespace {

namespace fs = std::filesystem;
using host_playlist::FileRecord;
using host_playlist::FolderRecord;
using host_playlist::Header;
using host_playlist::Record;
using rivolet::CHostPlaylistFile;
using rivolet::HostPlaylistEntry;

// One entry as the reader should give it. Type 0 is a file and 1 a folder; a folder made by
// FolderRecord is expected with value2 100 unless the test changes it.
struct Expected {
  uint32_t type;
  std::string text;
  uint32_t value1;
  uint32_t value2;
};

void ExpectEntries(const CHostPlaylistFile& file, const std::vector<Expected>& expected,
                   const std::string& label) {
  // The count is asserted first because the loop indexes the entries by the expected size. A
  // failed ASSERT leaves only this helper, so the calling test goes on to its next case.
  ASSERT_EQ(file.GetCount(), static_cast<int>(expected.size())) << label;
  for (size_t i = 0; i < expected.size(); ++i) {
    const HostPlaylistEntry& entry = file.GetEntries()[i];
    EXPECT_EQ(entry.type, expected[i].type) << label << " entry " << i;
    EXPECT_EQ(entry.text, expected[i].text) << label << " entry " << i;
    EXPECT_EQ(entry.value1, expected[i].value1) << label << " entry " << i;
    EXPECT_EQ(entry.value2, expected[i].value2) << label << " entry " << i;
  }
}

// The record is taken by value, so the caller's own copy keeps its values.
Record WithValues(Record record, uint32_t value1, uint32_t value2) {
  record.value1 = value1;
  record.value2 = value2;
  return record;
}

// An unknown record type as the player may add in later versions.
Record Unknown(uint32_t type, uint32_t size) {
  Record record;
  record.type = type;
  record.terminate = false;
  record.value2.reset();
  record.textLength = 0;
  // A record takes 12 bytes before any text or padding, so a size of 20 gives 8 bytes of padding
  // and 12 gives none. A size below 12 would wrap around to a huge unsigned number.
  record.padding = size - 12;
  return record;
}

class HostPlaylistFileTest : public ::testing::Test {
 protected:
  // Writes the file where its base path says it lies, so nothing moves.
  std::string Write(Header header, const std::vector<Record>& records, const char* name = "list") {
    const std::string path = folder_.path() + "/" + name;
    // Only an empty base path is filled in. A test that needs a truly empty one in the file has to
    // encode the header itself and call WriteBytes.
    if (header.basePath.empty())
      header.basePath = path;
    WriteBytes(path, host_playlist::EncodePlaylist(header, records));
    return path;
  }
  // Returns void because ASSERT needs that. A failure here is recorded but does not stop the
  // caller, which then goes on to load a file that may be missing.
  void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    ASSERT_TRUE(host_playlist::WriteFile(path, bytes, &error)) << error;
  }

  // Each test gets its own fixture and with it its own folder, so file names such as "list" can be
  // reused from test to test.
  velmoria_test::TempFolder folder_;
};

TEST_F(HostPlaylistFileTest, ReadsWellFormedFiles) {
  // The padded records stand before others on purpose: a reader that moved on by the text alone,
  // and not by the record's size, would take the 9 or 5 extra bytes for the start of the next
  // record.
  Record padded = WithValues(FileRecord("file:///m/b.mp3"), 3, 4);
  padded.padding = 9;
  Record paddedFolder = FolderRecord("/m/sub/");
  paddedFolder.padding = 5;
  // The length is given because the text holds a zero: 8 bytes of path, the zero and 4 more make
  // 13. Without it the string would end at the zero and the case would test nothing.
  Record innerZero = FileRecord(std::string("/m/c.mp3\0junk", 13));

  const struct Case {
    const char* name;
    std::vector<Record> records;
    std::vector<Expected> expected;
  } cases[] = {
      {"no entries", {}, {}},
      {"files and folders with their values",
       {WithValues(FileRecord("file:///m/a.mp3"), 7, 8), FolderRecord("/m/"),
        WithValues(FileRecord("http://host/s.mp3"), 0xFFFFFFFF, 0)},
       {{0, "file:///m/a.mp3", 7, 8}, {1, "/m/", 0, 100}, {0, "http://host/s.mp3", 0xFFFFFFFF, 0}}},
      {"records of other types are skipped",
       {Unknown(7, 20), FileRecord("/m/a.mp3"), Unknown(2, 12), Unknown(0xFFFFFFFF, 100),
        FolderRecord("/m/")},
       {{0, "/m/a.mp3", 0, 0}, {1, "/m/", 0, 100}}},
      {"padding after a record is skipped",
       {padded, paddedFolder, FileRecord("/m/z.mp3")},
       {{0, "file:///m/b.mp3", 3, 4}, {1, "/m/sub/", 0, 100}, {0, "/m/z.mp3", 0, 0}}},
      {"a text ends at its first zero", {innerZero}, {{0, "/m/c.mp3", 0, 0}}},
  };
  // Every case overwrites the same file and reads it into a new object, so no entries can carry
  // over from the case before.
  for (const Case& c : cases) {
    Header header;
    const std::string path = Write(header, c.records);
    CHostPlaylistFile file;
    ASSERT_EQ(file.Load(path), rivolet::kHostPlaylistLoaded) << c.name;
    EXPECT_EQ(file.GetBasePath(), path) << c.name;
    ExpectEntries(file, c.expected, c.name);
  }
}

TEST_F(HostPlaylistFileTest, HeaderLimitsAndBasePathForms) {
  // These are the accepted edges. One step beyond them, version 0x10001 and header word 11 are
  // refused in MalformedFilesEndInTheirCode, so a change to a limit must move both tests.
  const struct Case {
    const char* name;
    uint32_t version;
    uint32_t headerWord;
    std::string basePath;
    bool terminate;
    std::string expectedBase;
  } cases[] = {
      {"highest version, smallest header word", 0x10000, 12, "/p/list", true, "/p/list"},
      {"any larger header word", 0, 0xFFFFFFFF, "/p/list", true, "/p/list"},
      {"base path without its zero", 1, 40, "/p/list", false, "/p/list"},
      {"base path of no bytes", 1, 40, "", false, ""},
      {"base path with bytes after its zero", 1, 40, std::string("/p/l\0xy", 7), true, "/p/l"},
  };
  for (const Case& c : cases) {
    Header header;
    header.version = c.version;
    header.headerWord = c.headerWord;
    header.basePath = c.basePath;
    header.terminateBasePath = c.terminate;
    // Written without the Write helper, which would replace the empty base path. The recorded
    // "/p/list" is not where the file lies, yet the entry stays "/p/a.mp3", since no a.mp3 exists
    // in the temporary folder for it to move to.
    const std::string path = folder_.path() + "/list";
    WriteBytes(path, host_playlist::EncodePlaylist(header, {FileRecord("/p/a.mp3")}));
    CHostPlaylistFile file;
    ASSERT_EQ(file.Load(path), rivolet::kHostPlaylistLoaded) << c.name;
    EXPECT_EQ(file.GetBasePath(), c.expectedBase) << c.name;
    ExpectEntries(file, {{0, "/p/a.mp3", 0, 0}}, c.name);
  }
}

TEST_F(HostPlaylistFileTest, MalformedFilesEndInTheirCode) {
  // Each case starts from a valid header and spoils one field, so the code it ends in can be put
  // down to that field alone. The base path takes 8 bytes with its zero, which is why a claimed
  // length of 9 with no records after it is one byte too many.
  auto header = [](auto change) {
    Header h;
    h.basePath = "/p/list";
    change(h);
    return h;
  };
  // The same for records: a valid file record with one change.
  auto record = [](auto change) {
    Record r = FileRecord("/p/a.mp3");
    change(r);
    return r;
  };
  const Header plain = header([](Header&) {});
  const Record good = FileRecord("/p/good.mp3");
  // A first record long enough that the count fits, so the second one's
  // prefix is what comes short.
  Record long_first = good;
  long_first.padding = 40;

  // The last member is the number of entries still held after the failure. Those read before the
  // bad record are kept, so a good record in front gives 1, and a fault in the header or the first
  // record gives 0.
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int code;
    size_t kept;
  } cases[] = {
      {"empty file", {}, rivolet::kHostPlaylistShortRead, 0},
      {"header cut short",
       [&] {
         auto b = host_playlist::EncodePlaylist(plain, {});
         b.resize(39);
         return b;
       }(),
       rivolet::kHostPlaylistShortRead, 0},
      {"record prefix cut short",
       [&] {
         auto b = host_playlist::EncodePlaylist(plain, {long_first, good});
         // Takes off the whole second record and gives back 10 of its bytes, 2 short of the 12
         // that every record begins with. The first record is complete and is therefore kept.
         b.resize(b.size() - host_playlist::EncodeRecord(good).size() + 10);
         return b;
       }(),
       rivolet::kHostPlaylistShortRead, 1},
      {"wrong signature",
       host_playlist::EncodePlaylist(header([](Header& h) { h.signature = "Quillon Playlist"; }),
                                     {good}),
       rivolet::kHostPlaylistWrongSignature, 0},
      {"signature of another file",
       host_playlist::EncodePlaylist(header([](Header& h) { h.signature = "Quillon"; }), {good}),
       rivolet::kHostPlaylistWrongSignature, 0},
      {"version too high",
       host_playlist::EncodePlaylist(header([](Header& h) { h.version = 0x10001; }), {good}),
       rivolet::kHostPlaylistVersionTooHigh, 0},
      {"header word below 12",
       host_playlist::EncodePlaylist(header([](Header& h) { h.headerWord = 11; }), {good}),
       rivolet::kHostPlaylistMalformed, 0},
      {"base path longer than the file",
       host_playlist::EncodePlaylist(header([](Header& h) { h.basePathLength = 0xFFFFFFF0; }),
                                     {good}),
       rivolet::kHostPlaylistMalformed, 0},
      {"base path one byte past the end",
       host_playlist::EncodePlaylist(header([](Header& h) { h.basePathLength = 9; }), {}),
       rivolet::kHostPlaylistMalformed, 0},
      {"more entries than the file can hold",
       host_playlist::EncodePlaylist(header([](Header& h) { h.entryCount = 0xFFFFFFFF; }), {good}),
       rivolet::kHostPlaylistMalformed, 0},
      {"record size below 12",
       host_playlist::EncodePlaylist(plain, {good, record([](Record& r) { r.size = 11; })}),
       rivolet::kHostPlaylistMalformed, 1},
      {"record size past the end",
       host_playlist::EncodePlaylist(plain, {record([](Record& r) { r.size = 0x7FFFFFFF; })}),
       rivolet::kHostPlaylistMalformed, 0},
      {"skipped record past the end",
       host_playlist::EncodePlaylist(plain, {good,
                                             [] {
                                               // The record really has 20 bytes and claims 21, so
                                               // it ends one byte past the file. Even a record of
                                               // an unknown type, whose contents are ignored, must
                                               // have its size checked before it is skipped.
                                               Record r = Unknown(9, 20);
                                               r.size = 21;
                                               return r;
                                             }()}),
       rivolet::kHostPlaylistMalformed, 1},
      {"text length 0",
       host_playlist::EncodePlaylist(plain, {record([](Record& r) { r.textLength = 0; })}),
       rivolet::kHostPlaylistMalformed, 0},
      {"text longer than the file",
       host_playlist::EncodePlaylist(plain, {record([](Record& r) { r.textLength = 0xFFFFFFFF; })}),
       rivolet::kHostPlaylistMalformed, 0},
      {"text longer than its record",
       host_playlist::EncodePlaylist(
           plain, {record([](Record& r) { r.size = 12 + 4 + 4; }), good, good, good}),
       rivolet::kHostPlaylistMalformed, 0},
      {"text without its zero",
       host_playlist::EncodePlaylist(plain, {good, record([](Record& r) { r.terminate = false; })}),
       rivolet::kHostPlaylistMalformed, 1},
      {"file record without value 2",
       host_playlist::EncodePlaylist(plain, {record([](Record& r) { r.value2.reset(); }), good}),
       rivolet::kHostPlaylistMalformed, 0},
      {"folder record shorter than its text",
       host_playlist::EncodePlaylist(plain, {[] {
                                       // The text needs 11 bytes with its zero but the size leaves
                                       // 5 after the first 12. The padding puts more bytes into
                                       // the file, so it is the record's own size that must stop
                                       // the reader and not the end of the file.
                                       Record r = FolderRecord("/p/folder/");
                                       r.size = 12 + 5;
                                       r.padding = 8;
                                       return r;
                                     }()}),
       rivolet::kHostPlaylistMalformed, 0},
  };
  for (const Case& c : cases) {
    const std::string path = folder_.path() + "/list";
    WriteBytes(path, c.bytes);
    CHostPlaylistFile file;
    EXPECT_EQ(file.Load(path), c.code) << c.name;
    // Checked even though the load failed, because the entries remain readable after an error
    // code.
    EXPECT_EQ(file.GetCount(), static_cast<int>(c.kept)) << c.name;
  }
}

TEST_F(HostPlaylistFileTest, OpenAndSeekFailures) {
  CHostPlaylistFile file;
  // Only a plain file is read. A pipe that no program writes to ends the
  // load at once instead of holding the launcher.
  const std::string pipePath = folder_.path() + "/pipe.qpl";
  ASSERT_EQ(mkfifo(pipePath.c_str(), 0600), 0);
  fs::create_directory(folder_.path() + "/folder.qpl");
  for (const char* name : {"missing", "folder.qpl", "pipe.qpl"}) {
    // The load runs in a thread of its own so that this one can limit the wait. A future from
    // std::async waits for its thread when it is destroyed, so a load stuck on the pipe would hang
    // the test even after the failure was reported.
    auto load = std::async(std::launch::async,
                           [&] { return CHostPlaylistFile().Load(folder_.path() + "/" + name); });
    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      // Lets the waiting load go on, so that the test can end.
      close(open(pipePath.c_str(), O_WRONLY));
      ADD_FAILURE() << name << ": the load waited for a writer";
    }
    // A folder and a pipe give the same code as a missing file: what is not a plain file counts as
    // one that cannot be opened.
    EXPECT_EQ(load.get(), rivolet::kHostPlaylistCannotOpen) << name;
  }

  // A pipe cannot tell how long it is, so no length in it can be checked.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const auto bytes = host_playlist::EncodePlaylist(Header{}, {FileRecord("/p/a.mp3")});
  // Nothing reads the pipe yet, so the bytes have to fit into its buffer; one short record does.
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // With the writing end closed, a read that came after the data would meet the end of the file
  // instead of waiting forever.
  close(fds[1]);
  // The stream takes over the descriptor, so the fclose below closes the reading end as well.
  std::FILE* stream = fdopen(fds[0], "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(file.ReadFromStream(stream, "/p/list"), rivolet::kHostPlaylistSeekFailed);
  std::fclose(stream);
}

// One object is loaded three times. The second load must replace two entries with one, and the
// third, which fails on opening, must leave neither entries nor a base path behind.
TEST_F(HostPlaylistFileTest, ReloadForgetsTheEarlierContents) {
  CHostPlaylistFile file;
  ASSERT_EQ(file.Load(Write(Header{}, {FileRecord("/p/a.mp3"), FileRecord("/p/b.mp3")}, "one")), 0);
  ASSERT_EQ(file.Load(Write(Header{}, {FolderRecord("/q/")}, "two")), 0);
  ExpectEntries(file, {{1, "/q/", 0, 100}}, "second load");
  EXPECT_EQ(file.Load(folder_.path() + "/missing"), rivolet::kHostPlaylistCannotOpen);
  EXPECT_EQ(file.GetCount(), 0);
  EXPECT_EQ(file.GetBasePath(), "");
}

// Re-rooting on texts alone: which paths exist is the test's to say.
TEST(HostPlaylistRebaseTest, MovedPlaylistsCarryTheirEntriesAlong) {
  // In the first case the folders "C:\Music\" and "D:\Backup\Music\" share the tail "\Music\", so
  // "C:" has become "D:\Backup". That also carries "C:\Other\b.mp3" along, although it lies
  // outside the playlist's folder, while "E:\Else\c.mp3" has no beginning in common and stays.
  // With "xMusic" the shared tail is only the last slash, so just the entries inside the
  // playlist's own folder move.
  const struct Case {
    const char* name;
    const char* basePath;
    const char* pathNow;
    std::vector<std::pair<const char*, const char*>> entries;  // before, after
  } cases[] = {
      {"drive letters and backslashes",
       "C:\\Music\\list.qpl",
       "D:\\Backup\\Music\\list.qpl",
       {{"C:\\Music\\Rock\\a.mp3", "D:\\Backup\\Music\\Rock\\a.mp3"},
        {"C:\\Other\\b.mp3", "D:\\Backup\\Other\\b.mp3"},
        {"E:\\Else\\c.mp3", "E:\\Else\\c.mp3"}}},
      {"slashes",
       "/home/ann/Music/list.qpl",
       "/mnt/backup/Music/list.qpl",
       {{"/home/ann/Music/Rock/a.mp3", "/mnt/backup/Music/Rock/a.mp3"},
        {"/home/ann/Other/b.mp3", "/mnt/backup/Other/b.mp3"},
        {"/srv/c.mp3", "/srv/c.mp3"}}},
      {"file addresses keep their scheme",
       "/home/ann/Music/list.qpl",
       "/mnt/backup/Music/list.qpl",
       {{"file:///home/ann/Music/Rock/a.mp3", "file:///mnt/backup/Music/Rock/a.mp3"},
        {"FILE:///home/ann/Other/b.mp3", "FILE:///mnt/backup/Other/b.mp3"},
        {"http://home/ann/Music/c.mp3", "http://home/ann/Music/c.mp3"},
        {"file:///srv/d.mp3", "file:///srv/d.mp3"}}},
      {"a base path written as an address",
       "file://C:/Music/list.qpl",
       "D:\\Backup\\Music\\list.qpl",
       {{"file://C:/Music/Rock/a.mp3", "file://D:\\Backup\\Music\\Rock/a.mp3"},
        {"C:\\Music\\b.mp3", "D:\\Backup\\Music\\b.mp3"}}},
      {"letter case and separators do not matter",
       "c:/music/list.qpl",
       "D:\\Backup\\MUSIC\\list.qpl",
       {{"C:\\Music\\a.mp3", "D:\\Backup\\MUSIC\\a.mp3"}}},
      {"only whole folder names count as the shared tail",
       "/home/ann/Music/list.qpl",
       "/mnt/xMusic/list.qpl",
       {{"/home/ann/Music/a.mp3", "/mnt/xMusic/a.mp3"},
        {"/home/ann/Other/b.mp3", "/home/ann/Other/b.mp3"}}},
      {"not moved, spelled differently",
       "C:\\Music\\list.qpl",
       "c:/MUSIC/list.qpl",
       {{"C:\\Music\\a.mp3", "C:\\Music\\a.mp3"}}},
      {"a base path without a folder",
       "list.qpl",
       "/mnt/backup/Music/list.qpl",
       {{"list/a.mp3", "list/a.mp3"}}},
      {"a playlist path without a folder",
       "/home/ann/Music/list.qpl",
       "list.qpl",
       {{"/home/ann/Music/a.mp3", "/home/ann/Music/a.mp3"}}},
  };
  for (const Case& c : cases) {
    host_playlist::Header header;
    header.basePath = c.basePath;
    std::vector<Record> records;
    for (const auto& [before, after] : c.entries)
      records.push_back(FileRecord(before));
    const auto bytes = host_playlist::EncodePlaylist(header, records);
    // The stream reads straight from the vector, which must therefore outlive it. It is opened for
    // reading only, so the cast does not lead to a write into constant data.
    std::FILE* stream = fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb");
    ASSERT_NE(stream, nullptr);
    CHostPlaylistFile file;
    // Says yes to every path, so an entry that stays unchanged does so because of the texts and
    // not because its new path was missing.
    file.SetPathExists([](const std::string&, uint32_t) { return 1; });
    EXPECT_EQ(file.ReadFromStream(stream, c.pathNow), 0) << c.name;
    std::fclose(stream);
    // Asserted so that the loop below cannot index past the entries of a file that was read only
    // in part.
    ASSERT_EQ(file.GetCount(), static_cast<int>(c.entries.size())) << c.name;
    for (size_t i = 0; i < c.entries.size(); ++i)
      EXPECT_EQ(file.GetEntries()[i].text, c.entries[i].second) << c.name;
  }
}

TEST_F(HostPlaylistFileTest, MovedEntriesChangeOnlyWhereTheNewPathExists) {
  // The player wrote the list in old/Music; the whole tree now lies in
  // new/backup/Music, except for one file that did not come along.
  const std::string oldRoot = folder_.path() + "/old";
  // The old tree is never made on disk. An entry that keeps its old path does so only because the
  // new one was not found, not because the old one is still there.
  const std::string newRoot = folder_.path() + "/new/backup";
  fs::create_directories(newRoot + "/Music/Rock");
  fs::create_directories(newRoot + "/Other");
  for (const char* name : {"/Music/Rock/a.mp3", "/Other/b.mp3"})
    WriteBytes(newRoot + name, {1});
  Header header;
  header.basePath = oldRoot + "/Music/list";
  const std::vector<Record> records = {
      FileRecord("file://" + oldRoot + "/Music/Rock/a.mp3"),
      FileRecord(oldRoot + "/Other/b.mp3"),
      FileRecord("file://" + oldRoot + "/Music/gone.mp3"),
      FolderRecord(oldRoot + "/Music/Rock/"),
      // A folder where a file was: not the same entry any more.
      FileRecord(oldRoot + "/Music/Rock"),
  };
  const std::string pathNow = newRoot + "/Music/list";
  WriteBytes(pathNow, host_playlist::EncodePlaylist(header, records));

  // No existence check is set here, so the reader's own one looks at the real files made above.
  CHostPlaylistFile file;
  ASSERT_EQ(file.Load(pathNow), 0);
  ExpectEntries(file,
                {{0, "file://" + newRoot + "/Music/Rock/a.mp3", 0, 0},
                 {0, newRoot + "/Other/b.mp3", 0, 0},
                 {0, "file://" + oldRoot + "/Music/gone.mp3", 0, 0},
                 {1, newRoot + "/Music/Rock/", 0, 100},
                 {0, oldRoot + "/Music/Rock", 0, 0}},
                "moved tree");
}

TEST_F(HostPlaylistFileTest, PathExistsTellsFilesFoldersAndOtherAddresses) {
  const std::string file = folder_.path() + "/a.mp3";
  WriteBytes(file, {1});
  const struct Case {
    std::string text;
    uint32_t type;
    int expected;
  } cases[] = {
      {file, 0, 1},
      {"file://" + file, 0, 1},
      {"FiLe://" + file, 0, 1},
      {file, 1, 0},
      {folder_.path(), 1, 1},
      {"file://" + folder_.path(), 1, 1},
      {folder_.path(), 0, 0},
      {folder_.path() + "/missing", 0, 0},
      {"", 0, 0},
      {"http://host/a.mp3", 0, -1},
      {"file://smb://host/a.mp3", 1, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rivolet::PathExists(c.text, c.type), c.expected) << c.text << " type " << c.type;
}

// In "/mnt/xMusic/" and "/home/Music/" the last 6 characters agree, but an x stands before them in
// one, so the tail falls back to the final slash and counts 1. "Music/" counts in full because the
// text begins there. Letter case and the kind of separator are ignored.
TEST(HostPlaylistPathsTest, TailsAndPrefixesCountWholeFolderNames) {
  const struct {
    const char* a;
    const char* b;
    size_t tail;
  } tails[] = {
      {"D:\\Backup\\Music\\", "C:\\Music\\", 7},
      {"/mnt/backup/music/", "file:///home/ann/Music/", 7},
      {"/mnt/xMusic/", "/home/Music/", 1},
      {"Music/", "/home/Music/", 6},
      {"/a/", "/b/", 1},
      {"abc", "xyz", 0},
      {"", "/a/", 0},
  };
  for (const auto& t : tails)
    EXPECT_EQ(rivolet::CommonTailLength(t.a, t.b), t.tail) << t.a << " | " << t.b;

  const struct {
    const char* entry;
    const char* folder;
    bool matches;
    size_t entryLength;
    size_t folderLength;
  } prefixes[] = {
      {"C:\\Music\\Rock\\a.mp3", "C:\\Music\\", true, 9, 9},
      {"C:\\Other\\b.mp3", "C:\\Music\\", true, 3, 3},
      {"c:/MUSIC/a.mp3", "C:\\Music\\", true, 9, 9},
      {"C:\\Musical\\a.mp3", "C:\\Music\\", true, 3, 3},
      {"E:\\c.mp3", "C:\\Music\\", false, 0, 0},
      {"file:///m/a.mp3", "/m/", true, 10, 3},
      {"/m/a.mp3", "file:///m/", true, 3, 10},
      {"file:///x.mp3", "C:\\", false, 7, 0},
      {"http://host/a.mp3", "http://host/", true, 12, 12},
      {"http://other/a.mp3", "http://host/", false, 7, 7},
  };
  for (const auto& p : prefixes) {
    const rivolet::DirectoryPrefixMatch match = rivolet::MatchDirectoryPrefix(p.entry, p.folder);
    EXPECT_EQ(match.matches, p.matches) << p.entry << " | " << p.folder;
    EXPECT_EQ(match.entryLength, p.entryLength) << p.entry << " | " << p.folder;
    EXPECT_EQ(match.folderLength, p.folderLength) << p.entry << " | " << p.folder;
  }
}

TEST_F(HostPlaylistFileTest, ToolWritesPlaylistsThatTheLauncherReads) {
  const std::string path = folder_.path() + "/sample.qpl";
  // Returns the program's exit status, or -1 when it did not start. The check on pid matters for
  // the calls that expect a failure, since -1 would satisfy them too.
  auto run = [](const std::vector<std::string>& arguments) {
    std::string error;
    const pid_t pid = platform::StartProgram(MAKE_HOST_PLAYLIST, arguments, {}, &error);
    EXPECT_GT(pid, 0) << error;
    return pid > 0 ? platform::WaitForProgram(pid) : -1;
  };
  ASSERT_EQ(run({path, "-u", folder_.path() + "/a b.mp3", "-d", "/m/", "-f", "http://h/s.mp3"}), 0);
  CHostPlaylistFile file;
  ASSERT_EQ(file.Load(path), 0);
  EXPECT_EQ(file.GetBasePath(), path);
  ExpectEntries(file,
                {{0, "file://" + folder_.path() + "/a b.mp3", 0, 0},
                 {1, "/m/", 0, 100},
                 {0, "http://h/s.mp3", 0, 0}},
                "tool");

  // -b records a base path other than the place the file is written to. The load still succeeds
  // and gives back the recorded path, not the one it was read from.
  ASSERT_EQ(run({"-b", "C:\\Music\\list.qpl", path, "-f", "C:\\Music\\a.mp3"}), 0);
  ASSERT_EQ(file.Load(path), 0);
  EXPECT_EQ(file.GetBasePath(), "C:\\Music\\list.qpl");
  // An option without its value and a call with no arguments must both fail, while asking for help
  // counts as success.
  EXPECT_NE(run({path, "-u"}), 0);
  EXPECT_NE(run({}), 0);
  EXPECT_EQ(run({"--help"}), 0);

  // A plain list of files after the playlist's name, as a shell's pattern
  // gives it, makes one file entry each, relative paths made absolute.
  std::string error;
  // Started in the temporary folder, against which both the relative playlist name and "a.mp3" are
  // resolved. The path loaded below is the absolute form of the same playlist.
  const pid_t pid =
      platform::StartProgram(MAKE_HOST_PLAYLIST, {"sample.qpl", "a.mp3", folder_.path() + "/b.wav"},
                             platform::SpawnOptions{folder_.path()}, &error);
  ASSERT_GT(pid, 0) << error;
  ASSERT_EQ(platform::WaitForProgram(pid), 0);
  ASSERT_EQ(file.Load(path), 0);
  ExpectEntries(file,
                {{0, "file://" + folder_.path() + "/a.mp3", 0, 0},
                 {0, "file://" + folder_.path() + "/b.wav", 0, 0}},
                "plain list");

  // The playlist's name left out: the first music file is not written over.
  const std::string music = folder_.path() + "/one.mp3";
  const std::vector<uint8_t> tag = {'I', 'D', '3', 4, 0};
  ASSERT_TRUE(host_playlist::WriteFile(music, tag, &error)) << error;
  // A failing exit status is not enough, as the tool could have emptied the file before it gave
  // up. The bytes are therefore read back and compared.
  EXPECT_NE(run({music, folder_.path() + "/two.mp3"}), 0);
  std::ifstream in(music, std::ios::binary);
  EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}), tag);
}

}  // namespace
