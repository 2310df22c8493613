/*
 * Builds language packs in memory, damages some of them, and checks what the reader makes of them.
 * Most tests start from GermanSpec, change a copy and turn it into bytes with the pack builder.
 * The bytes either go straight into CLanguagePack::Load or are written to a TempFolder and read
 * through CLanguagePackList. On that second path the order is LoadFolder, then SetCurrent with an
 * index that FindLanguage may supply, then Text, which falls back to the caller's default. The
 * last test runs these calls against concurrent readers.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "lang_pack_builder.h"
#include "wizard/lang/language_pack_list.h"
#include "wizard/lang/printf_conversions.h"
#include "wizard/lang/utf8.h"

namespace tesmond {
namespace {

using namespace testkit;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/langpacks_XXXXXX";
    // mkdtemp overwrites the six X characters in place, so it needs the string's writable buffer,
    // and path_ is taken from that buffer only on success.
    if (mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~TempFolder() {
    // The error_code overload reports a failed removal instead of throwing, since an exception
    // leaving a destructor would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const std::string file = path_ + "/" + name;
    // The stream is flushed and closed by its destructor on return, so the caller can read or
    // resize the file right away.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

// The entries hold a repeated key and one entry with flags 0, and the tests rely on both.
// strings[2] is the name that GetLanguageName returns. The repeated StartingUp entry comes last,
// so it is the one that patches at lastEntryAt hit unless a case appends another.
LangPackSpec GermanSpec() {
  LangPackSpec spec;
  spec.strings[2] = "German (Germany)";
  spec.entries = {{"CPlaylistDlg.ctrlAdd", "&Hinzufügen"},
                  {"CTesmondApp.StartingUp", "Starte..."},
                  {"CWriteStatusDlg.StopButton", "Anhalten", 0},
                  {"CTesmondApp.StartingUp", "Wird gestartet..."}};
  return spec;
}

TEST(LanguagePack, BothFormatsReadAndTheirEntryRules) {
  LangPackSpec old = GermanSpec();
  old.pack2 = false;
  LangPackSpec layout0 = GermanSpec();
  layout0.layout = 0;
  LangPackSpec padded = GermanSpec();
  padded.version = 0;
  padded.headerPadding = 7;
  // The variants differ in format, layout word, version and header padding but must read the same;
  // only the entry with flags 0 may differ.
  for (const LangPackSpec& spec : {old, layout0, GermanSpec(), padded}) {
    SCOPED_TRACE(testing::Message() << "pack2 " << spec.pack2 << " layout " << spec.layout);
    CLanguagePack pack;
    ASSERT_TRUE(pack.Load(BuildLangPack(spec)));
    EXPECT_TRUE(pack.IsLoaded());
    EXPECT_EQ(pack.GetLanguageName(), "German (Germany)");
    EXPECT_EQ(pack.GetHeaderString(1), "Velmoria");
    EXPECT_EQ(pack.GetHeaderString(4), "Tester");
    // This stops the test on null because the next line dereferences the result.
    ASSERT_NE(pack.Lookup("CPlaylistDlg.ctrlAdd"), nullptr);
    EXPECT_EQ(*pack.Lookup("CPlaylistDlg.ctrlAdd"), "&Hinzufügen");
    // A later entry with the same key replaces an earlier one.
    EXPECT_EQ(*pack.Lookup("CTesmondApp.StartingUp"), "Wird gestartet...");
    // Flags exist only with a layout word above 0; flags 0 leave the key out.
    const bool hasFlags = spec.pack2 && spec.layout > 0;
    // Comparing two booleans checks both directions. For old and layout0 hasFlags is false, so the
    // key must be found; where it is true, the lookup must give null.
    EXPECT_EQ(pack.Lookup("CWriteStatusDlg.StopButton") == nullptr, hasFlags);
    // Keys match exactly.
    EXPECT_EQ(pack.Lookup("cplaylistdlg.ctrladd"), nullptr);
  }
}

TEST(LanguagePack, PrefixesOfAPackNeverRead) {
  const std::vector<uint8_t> whole = BuildLangPack(GermanSpec());
  // The loop starts at the empty prefix and stops one byte short of the whole pack, which is
  // valid. Losing just the last byte must therefore already make Load fail.
  for (size_t n = 0; n < whole.size(); ++n) {
    CLanguagePack pack;
    EXPECT_FALSE(pack.Load({whole.data(), n})) << "cut at " << n;
    EXPECT_FALSE(pack.IsLoaded());
  }
}

// Each case is a pack file (or a thing in its place) in an otherwise empty
// folder; none may leave a pack current, crash or hang.
struct BrokenPack {
  const char* what;
  // A plain function pointer is enough because the lambdas capture nothing, and each pack is built
  // when its case runs rather than during static initialization.
  std::vector<uint8_t> (*make)();
};

// Writes the language name's length and bytes separately, so the length can contradict the body.
// With length 7 and "English", for example, the seven counted bytes hold no final zero.
std::vector<uint8_t> HeaderWithLanguageLength(uint32_t length, std::string_view body) {
  LangPackWriter w;
  w.Raw("LANGPACK").U32(200).Str("Velmoria").Str("1.0").U32(length).Raw(body);
  w.Str("Tester").U32(0);
  // The added zero bytes make the file long enough for the header length of 200 written above, so
  // the language name is what the reader has to refuse.
  w.bytes.resize(w.bytes.size() + 200);
  return w.bytes;
}

const BrokenPack kBrokenPacks[] = {
    {"language name of length 0", [] { return HeaderWithLanguageLength(0, ""); }},
    {"language name of length 0xFFFFFFFF",
     [] { return HeaderWithLanguageLength(0xFFFFFFFF, std::string_view("English\0", 8)); }},
    {"language name without its final zero", [] { return HeaderWithLanguageLength(7, "English"); }},
    {"foreign magic",
     [] {
       auto b = BuildLangPack(GermanSpec());
       b[3] = 'X';
       return b;
     }},
    {"version 2",
     [] {
       LangPackSpec s = GermanSpec();
       s.version = 2;
       return BuildLangPack(s);
     }},
    {"header length shorter than its strings",
     [] {
       auto p = BuildLangPackParts(GermanSpec());
       LangPackWriter w{p.bytes};
       // Ten bytes cannot hold the header strings: "German (Germany)" alone has 16 characters.
       w.PatchU32(p.headerLengthAt, 10);
       return w.bytes;
     }},
    {"header length past the end",
     [] {
       auto p = BuildLangPackParts(GermanSpec());
       LangPackWriter w{p.bytes};
       // A bounds check that adds an offset to this length in 32 bits would wrap round: 0xFFFFFFF0
       // + 16 gives 0, which looks as if it were inside the file.
       w.PatchU32(p.headerLengthAt, 0xFFFFFFF0);
       return w.bytes;
     }},
    {"last entry past the end",
     [] {
       auto b = BuildLangPack(GermanSpec());
       b.resize(b.size() - 3);
       return b;
     }},
    {"entry length past the end",
     [] {
       auto p = BuildLangPackParts(GermanSpec());
       LangPackWriter w{p.bytes};
       // This is the largest positive signed 32-bit value, so a check for negative lengths does
       // not catch it.
       w.PatchU32(p.lastEntryAt, 0x7FFFFFFF);
       return w.bytes;
     }},
    {"flags outside their entry",
     [] {
       LangPackSpec s = GermanSpec();
       // Appending an entry makes it the last one, so lastEntryAt points at strings whose sizes
       // are known here.
       s.entries.push_back({"Late.key", "text"});
       auto p = BuildLangPackParts(s);
       LangPackWriter w{p.bytes};
       // The 9 is "Late.key" with its final zero and the 5 is "text" with its own. The sum is 16 +
       // 9 + 5 + 1 + 1 = 32, which ends the entry before its flags.
       w.PatchU32(p.lastEntryAt, 4 * 4 + 9 + 5 + 1 + 1);  // the strings only
       return w.bytes;
     }},
    {"entry count far above the entries",
     [] {
       auto p = BuildLangPackParts(GermanSpec());
       LangPackWriter w{p.bytes};
       // The reader has to stop where the data ends; trusting the count would mean reserving or
       // looping for over four billion entries.
       w.PatchU32(p.entriesAt, 0xFFFFFFFF);
       return w.bytes;
     }},
    {"no entry count",
     [] {
       auto p = BuildLangPackParts(GermanSpec());
       p.bytes.resize(p.entriesAt);
       return p.bytes;
     }},
};

TEST(LanguagePack, BrokenPacksLeaveNoPackCurrent) {
  {
    // The intact pack goes through the same steps first, which shows that the refusals below come
    // from the damage and not from the way the folder is used.
    TempFolder folder;
    folder.Write("pack.lng", BuildLangPack(GermanSpec()));
    CLanguagePackList list;
    list.LoadFolder(folder.path());
    ASSERT_TRUE(list.SetCurrent(list.FindLanguage("e")));
  }
  for (const BrokenPack& broken : kBrokenPacks) {
    SCOPED_TRACE(broken.what);
    TempFolder folder;
    folder.Write("pack.lng", broken.make());
    CLanguagePackList list;
    list.LoadFolder(folder.path());
    // Covers both ways to refuse a pack. If the scan leaves it out, FindLanguage gives -1 and
    // SetCurrent rejects that; if the scan lists it, SetCurrent itself has to fail.
    EXPECT_FALSE(list.SetCurrent(list.FindLanguage("e")));
    EXPECT_EQ(list.GetCurrent(), -1);
    EXPECT_EQ(list.Text("CPlaylistDlg.ctrlAdd", "&Add"), "&Add");
  }
}

TEST(LanguagePack, FolderSkipsWhatIsNoPackFile) {
  TempFolder folder;
  const std::string good = folder.Write("m_good.lng", BuildLangPack(GermanSpec()));
  // Opening a FIFO for reading normally blocks until a writer appears, so a scan that simply
  // opened each .lng name would hang here.
  ASSERT_EQ(mkfifo((folder.path() + "/a_fifo.lng").c_str(), 0600), 0);
  std::filesystem::create_directory(folder.path() + "/b_folder.lng");
  // Past the size limit, sparse so that it costs no disk.
  const std::string huge = folder.Write("c_huge.lng", BuildLangPack(GermanSpec()));
  // The file still begins with a valid pack and is one byte over the limit, so its size is the
  // sole reason to skip it.
  std::filesystem::resize_file(huge, kMaxLanguagePackBytes + 1);
  folder.Write("d_text.txt", {'h', 'i'});

  CLanguagePackList list;
  list.LoadFolder(folder.path());
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetPath(0), good);

  // A pack that grows past the limit between the scan and its selection.
  std::filesystem::resize_file(good, kMaxLanguagePackBytes + 1);
  EXPECT_FALSE(list.SetCurrent(0));
  EXPECT_EQ(list.GetCurrent(), -1);

  std::vector<uint8_t> bytes;
  std::string why;
  EXPECT_FALSE(ReadLanguagePackFile(folder.path() + "/a_fifo.lng", &bytes, &why));
  EXPECT_EQ(why, "not a regular file");
  EXPECT_FALSE(ReadLanguagePackFile(huge, &bytes, &why));
  EXPECT_TRUE(bytes.empty());
}

TEST(LanguagePack, FindLanguageIsASubstringWithoutCaseInFileNameOrder) {
  TempFolder folder;
  LangPackSpec us = GermanSpec();
  us.strings[2] = "English (United States)";
  us.entries = {{"CPlaylistDlg.ctrlAdd", "US add"}};
  LangPackSpec uk = us;
  uk.strings[2] = "ENGLISH (United Kingdom)";
  uk.entries = {{"CPlaylistDlg.ctrlAdd", "UK add"}};
  // The files are written out of order on purpose. Sorted by name they are b_uk, m_de and z_us,
  // which gives the indexes 0, 1 and 2 used below.
  folder.Write("z_us.lng", BuildLangPack(us));
  folder.Write("b_uk.lng", BuildLangPack(uk));
  folder.Write("m_de.lng", BuildLangPack(GermanSpec()));

  CLanguagePackList list;
  list.LoadFolder(folder.path() + "/");
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(list.GetLanguageName(0), "ENGLISH (United Kingdom)");
  // Both English packs match, at 0 and 2, and the lower index wins.
  EXPECT_EQ(list.FindLanguage("english"), 0);
  EXPECT_EQ(list.FindLanguage("States"), 2);
  EXPECT_EQ(list.FindLanguage("german"), 1);
  EXPECT_EQ(list.FindLanguage("French"), -1);
  EXPECT_EQ(list.FindLanguage(""), -1);

  ASSERT_TRUE(list.SetCurrent(list.FindLanguage("united states")));
  EXPECT_EQ(list.Text("CPlaylistDlg.ctrlAdd", "&Add"), "US add");
  EXPECT_EQ(list.Text("CPlaylistDlg.ctrlRemove", "&Remove"), "&Remove");
  EXPECT_EQ(list.Text("cplaylistdlg.ctrladd", "&Add"), "&Add");
  // A failed selection also drops the pack that was current: the same key gave "US add" before
  // this call and gives the default after it.
  EXPECT_FALSE(list.SetCurrent(7));
  EXPECT_EQ(list.Text("CPlaylistDlg.ctrlAdd", "&Add"), "&Add");

  // A new scan forgets the current pack.
  ASSERT_TRUE(list.SetCurrent(0));
  list.LoadFolder(folder.path() + "/missing");
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Text("CPlaylistDlg.ctrlAdd", "&Add"), "&Add");
}

TEST(LanguagePack, TranslationsAskingForOtherArgumentsKeepTheDefault) {
  struct Case {
    const char* defaultText;
    const char* translation;
    bool used;
  };
  // What counts is the arguments a text consumes. "%%" takes none, and "%-20s" still takes one
  // string, so both pass. "%*s" needs an extra int, "%ld" another size than "%d", and "%n" writes
  // through a pointer. Formatting with arguments that do not fit would be undefined behaviour.
  const Case cases[] = {
      {"Could not read %s.", "%s konnte nicht gelesen werden.", true},
      {"Could not read %s.", "Konnte %d nicht lesen.", false},
      {"Could not read %s.", "Konnte %s nicht lesen: %s", false},
      {"Could not read %s.", "Konnte nicht lesen.", false},
      {"Could not read %s.", "%n%s", false},
      {"Could not read %s.", "%2$s", false},
      {"Could not read %s.", "100%% von %-20s", true},
      {"Could not read %s.", "%*s", false},
      {"Could not read %s.", "%s 100%", false},
      {"only %d minutes.\n%d minutes and %d seconds.", "nur %i Min., %d Min. %02d s", true},
      {"only %d minutes.\n%d minutes and %d seconds.", "nur %ld Min., %d Min. %d s", false},
      {"Stop", "Anhalten", true},
      {"Stop", "Anhalten %s", false},
      // The engine's named placeholders are filled by name: their order is
      // free, but not their set or their kind.
      {"Writing track: %02d_TRACK% (Length: %02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%)",
       "%02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES% lang: Titel %d_TRACK%", true},
      {"Track %02x_TRACK%h: found", "Titel %02d_TRACK%h gefunden", false},
      {"Track %02x_TRACK%h: found", "Titel %02x_TRACK%h %s", false},
      {"Buffer has to hold at least %d_BLOCKS% blocks", "mindestens %d_BLOCKS% %d_BLOCKS%", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.translation);
    EXPECT_EQ(SameConversions(c.translation, c.defaultText), c.used);

    TempFolder folder;
    LangPackSpec spec = GermanSpec();
    spec.entries = {{"Some.key", c.translation}};
    folder.Write("de.lng", BuildLangPack(spec));
    CLanguagePackList list;
    list.LoadFolder(folder.path());
    ASSERT_TRUE(list.SetCurrent(0));
    // Text must reach the same verdict as SameConversions, judged against the default passed in at
    // the call.
    EXPECT_EQ(list.Text("Some.key", c.defaultText), c.used ? c.translation : c.defaultText);
  }
}

TEST(LanguagePack, TextsAreUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  // These three bytes are U+FFFD, the replacement character, in UTF-8.
  const std::string r = "\xEF\xBF\xBD";
  // Some literals are split before an "e" because a hex escape takes in every hex digit that
  // follows: "\x9Fe" would be read as one escape, not as a byte and a letter.
  const Case cases[] = {
      {"plain", "plain"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x8E\xB5",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
      {"Gr\xFC\xDF"
       "e",
       "Gr" + r + r + "e"},  // Latin-1
      {"a\x80z", "a" + r + "z"},
      {"a\xE2\x82z", "a" + r + "z"},                      // cut short: one replacement
      {"a\xC0\xAFz", "a" + r + r + "z"},                  // overlong
      {"a\xED\xA0\x80z", "a" + r + r + r + "z"},          // surrogate
      {"a\xF4\x90\x80\x80z", "a" + r + r + r + r + "z"},  // past U+10FFFF
      {"end\xF0\x9F\x8E", "end" + r},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;

  LangPackSpec spec = GermanSpec();
  // The language name is repaired like the entry texts. In the entry, the repair must leave "%s"
  // intact so that it still matches the default.
  spec.strings[2] = "Deutsch \xFF";
  spec.entries = {{"Some.key",
                   "Gr\xFC\xDF"
                   "e %s"}};
  TempFolder folder;
  folder.Write("de.lng", BuildLangPack(spec));
  CLanguagePackList list;
  list.LoadFolder(folder.path());
  EXPECT_EQ(list.GetLanguageName(0), "Deutsch " + r);
  ASSERT_TRUE(list.SetCurrent(0));
  EXPECT_EQ(list.Text("Some.key", "Hello %s"), "Gr" + r + r + "e %s");
}

TEST(LanguagePack, ReadLanguagePackNameReadsTheHeaderOnly) {
  TempFolder folder;
  auto p = BuildLangPackParts(GermanSpec());
  // Two bytes of the four-byte entry count remain, so the header is whole while the table is
  // unreadable.
  p.bytes.resize(p.entriesAt + 2);  // a damaged table does not matter here
  const std::string path = folder.Write("de.lng", p.bytes);
  EXPECT_EQ(ReadLanguagePackName(path), "German (Germany)");
  EXPECT_EQ(ReadLanguagePackName(folder.path()), "");
  EXPECT_EQ(ReadLanguagePackName(folder.path() + "/none.lng"), "");
}

TEST(LanguagePackThreads, TextsReadWhileThePackChanges) {
  TempFolder folder;
  LangPackSpec de = GermanSpec();
  LangPackSpec en = GermanSpec();
  en.strings[2] = "English";
  en.entries = {{"CPlaylistDlg.ctrlAdd", "Add it"}};
  folder.Write("de.lng", BuildLangPack(de));
  folder.Write("en.lng", BuildLangPack(en));
  CLanguagePackList list;
  list.LoadFolder(folder.path());

  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  std::atomic<int> odd{0};
  for (int i = 0; i < 4; ++i) {
    // The readers capture locals by reference, so they have to be joined before this test returns.
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::string t = list.Text("CPlaylistDlg.ctrlAdd", "&Add");
        if (t != "&Add" && t != "Add it" && t != "&Hinzufügen")
          ++odd;
      }
    });
  }
  for (int round = 0; round < 200; ++round) {
    // The index cycles through -1, 0 and 1: no pack, de.lng, en.lng. Those are the three answers
    // the readers accept.
    list.SetCurrent(round % 3 - 1);
    // Rounds 0, 50, 100 and 150 also rescan, which replaces the list while the readers use it.
    if (round % 50 == 0)
      list.LoadFolder(folder.path());
  }
  // This has to come before the joins, because the readers loop until they see it.
  stop = true;
  for (auto& t : readers)
    t.join();
  EXPECT_EQ(odd.load(), 0);
}

}  // namespace
}  // namespace tesmond
