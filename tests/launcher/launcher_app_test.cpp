#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/launcher_settings.h"
#include "launcher/rivolet_app.h"
#include "tests/launcher/launcher_test_bench.h"
#include "tools/host_playlist/host_playlist_writer.h"

namespace {

using rivolet::kChoiceAudioCd;
using rivolet::kChoiceMp3DataCd;
using rivolet::kSelectionExit;
using rivolet::kSelectionNext;
using rivolet_test::LauncherBench;

// The launcher's own settings: the tests put DefaultLanguage and URL_FlarexDownload here.
const platform::KeyPath kGeneral(
    "Software\\velmoria\\Velmoria Meldora Flarex! AudioCD Add-on\\General");
// The host player's settings: LangPack names its language file and AppDir the folder that holds
// LangPacks.
const platform::KeyPath kHostPlayer("SOFTWARE\\velmoria\\Velmoria Meldora");
// AppDir under this key decides whether the data CD program counts as installed.
const platform::KeyPath kDataCd("SOFTWARE\\velmoria\\Velmoria Flarex! Add-on");
constexpr auto kUser = platform::Hive::kCurrentUser;

// The switch must match a whole argument, so "-pfoo" and "/music/-p" are passed over, and the
// first match wins. The next argument is then taken whatever it looks like, even "-p" itself. A
// value that opens with a quote ends at the next quote: "/home/ann/"x"" gives /home/ann/. A
// missing switch or value gives an empty string, not an error.
TEST(LauncherCommandLineTest, TheArgumentAfterTheSwitchIsThePlaylist) {
  const struct {
    std::vector<std::string> arguments;
    const char* expected;
  } cases[] = {
      {{"-p", "/home/ann/list.qpl"}, "/home/ann/list.qpl"},
      {{"-p", "/home/ann/-p/x -p y.qpl"}, "/home/ann/-p/x -p y.qpl"},
      {{"-p", "-p"}, "-p"},
      {{"-x", "-p", "/a.qpl", "-p", "/b.qpl"}, "/a.qpl"},
      {{"-p", "\"/home/ann/list.qpl\""}, "/home/ann/list.qpl"},
      {{"-p", "\"/home/ann/\"x\"\""}, "/home/ann/"},
      {{"-pfoo", "/a.qpl"}, ""},
      {{"/music/-p"}, ""},
      {{"-p"}, ""},
      {{}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rivolet::GetCommandLineOption(c.arguments, "-p"), c.expected)
        << ::testing::PrintToString(c.arguments);
}

// The argument after "-p" is skipped as its value, so {"-p", "-h"} means a playlist called "-h",
// while in {"-p", "/a.qpl", "-h"} the third argument is free to ask for help. This has to agree
// with how GetCommandLineOption picks the value.
TEST(LauncherCommandLineTest, HelpIsAskedForByEitherSwitchButNeverByThePlaylistPath) {
  const struct {
    std::vector<std::string> arguments;
    bool usage;
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"-p", "/a.qpl", "-h"}, true},
      {{"-p", "-h"}, false},
      {{"-p", "--help"}, false},
      {{"-p", "/a.qpl"}, false},
      {{"-help"}, false},
      {{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rivolet::AsksForUsage(c.arguments), c.usage) << ::testing::PrintToString(c.arguments);
}

// An empty DISPLAY counts as none. A chosen platform changes what is needed: offscreen and minimal
// need no display at all, but xcb needs DISPLAY, and WAYLAND_DISPLAY does not make up for it. The
// platform may also come from the arguments, with nothing set in the environment.
TEST(LauncherCommandLineTest, ADisplayIsNeededUnlessAnotherPlatformIsChosen) {
  using Environment = std::map<std::string, std::string>;
  // The result is true when the launcher can go on, which includes the platforms that need no
  // display.
  const struct {
    const char* name;
    Environment environment;
    std::vector<std::string> arguments;
    bool display;
  } cases[] = {
      {"nothing set", {}, {}, false},
      {"empty display", {{"DISPLAY", ""}}, {}, false},
      {"X display", {{"DISPLAY", ":0"}}, {}, true},
      {"Wayland display", {{"WAYLAND_DISPLAY", "wayland-0"}}, {}, true},
      {"offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, true},
      {"minimal", {{"QT_QPA_PLATFORM", "minimal"}}, {}, true},
      {"xcb without X", {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-0"}}, {}, false},
      {"xcb with X", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":1"}}, {}, true},
      {"platform argument", {}, {"-platform", "offscreen"}, true},
  };
  for (const auto& c : cases) {
    // Behaves like getenv: null for a variable that is not set, which differs from one set to an
    // empty string. The returned pointer refers to the string inside the case's map, so it stays
    // valid for the whole HasDisplay call.
    const auto lookup = [&c](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    };
    EXPECT_EQ(rivolet::HasDisplay(c.arguments, lookup), c.display) << c.name;
  }
  const std::string line = rivolet::NoDisplayLine();
  // The text has to stay on one line and still name both ways out, setting DISPLAY or running
  // under xvfb-run.
  EXPECT_EQ(line.find('\n'), std::string::npos);
  EXPECT_NE(line.find("set DISPLAY"), std::string::npos) << line;
  EXPECT_NE(line.find("xvfb-run rivolet -p <playlist>"), std::string::npos) << line;
}

// An empty LangPack means the host player speaks English, and that beats DefaultLanguage. A named
// pack gives its own language, but only if it can be read from the LangPacks folder and the
// launcher has a pack for that language. Otherwise DefaultLanguage applies, and "english" if that
// is not set either.
TEST(LauncherLanguageTest, LanguageComesFromTheHostPlayerElseTheDefault) {
  const struct Case {
    const char* name;
    const char* defaultLanguage;  // null: not set
    const char* langPack;         // null: not set
    // Has no effect when langPack is null or empty, since there is then no file name to write to.
    bool writeHostPack;
    const char* hostPackLanguage;
    // Also the base name of the expected help file, with the spelling kept as it was found.
    const char* expectedLanguage;
    // Shows which pack's texts were loaded. For "klingon" no pack matches, so the built-in
    // question appears although the language name itself is kept.
    const char* expectedQuestion;
  } cases[] = {
      {"no host pack means English", "french", "", true, "", "english", "What now?"},
      {"host language with a launcher pack", "french", "de.lng", true, "Deutsch (Schweiz)",
       "Deutsch (Schweiz)", "Was nun?"},
      {"host language without a launcher pack", "french", "it.lng", true, "Italiano", "french",
       "Que faire ?"},
      {"host pack missing", "french", "gone.lng", false, "", "french", "Que faire ?"},
      {"host pack name leaving its folder", "french", "../de.lng", true, "Deutsch", "french",
       "Que faire ?"},
      {"host player not configured", "Deutsch", nullptr, false, "", "Deutsch", "Was nun?"},
      {"nothing configured", nullptr, nullptr, false, "", "english", "What now?"},
      {"a default without a pack", "klingon", nullptr, false, "", "klingon",
       "What do you want to do?"},
  };
  for (const Case& c : cases) {
    // The setting need not equal the pack's full name: "french" finds "French", and "english"
    // finds "English (United States)".
    LauncherBench bench;
    bench.AddPack("a_english.lng", "English (United States)",
                  {{"CSelectionDlg.sQuestion", "What now?"}});
    bench.AddPack("b_deutsch.lng", "Deutsch (Schweiz)", {{"CSelectionDlg.sQuestion", "Was nun?"}});
    bench.AddPack("c_french.lng", "French", {{"CSelectionDlg.sQuestion", "Que faire ?"}});
    const std::string hostDir = bench.root() + "/player";
    if (c.defaultLanguage)
      bench.store().SetString(kUser, kGeneral, "DefaultLanguage", c.defaultLanguage);
    // Null leaves the host player without any settings, whereas an empty string is stored and
    // stands for English. The two cases lead to different languages.
    if (c.langPack) {
      bench.store().SetString(kUser, kHostPlayer, "LangPack", c.langPack);
      bench.store().SetString(kUser, kHostPlayer, "AppDir", hostDir);
    }
    if (c.writeHostPack && c.langPack && *c.langPack) {
      tesmond::testkit::LangPackSpec spec;
      // String 2 is where the host's pack carries its language name, which the launcher compares
      // with its own packs.
      spec.strings[2] = c.hostPackLanguage;
      // For "../de.lng" a readable German pack really exists at the place the name leads to.
      // Falling back to French therefore shows that the name was refused, not that the file was
      // missing.
      LauncherBench::WriteFile(hostDir + "/LangPacks/" + c.langPack,
                               tesmond::testkit::BuildLangPack(spec));
      // Where "../de.lng" would lead.
      LauncherBench::WriteFile(hostDir + "/de.lng", tesmond::testkit::BuildLangPack(spec));
    }
    bench.Run({});
    EXPECT_EQ(bench.language, c.expectedLanguage) << c.name;
    EXPECT_EQ(bench.helpFile, bench.programDir() + "/lang/" + c.expectedLanguage + ".html")
        << c.name;
    // With no steps scripted the dialog is still shown once and the run ends, so there is exactly
    // one set of texts to check.
    ASSERT_EQ(bench.ui.texts.size(), 1u) << c.name;
    EXPECT_EQ(bench.ui.texts[0].question, c.expectedQuestion) << c.name;
  }
}

// The language name becomes part of a path, lang/<language>.html, so a name with folder parts must
// not be used for it. The name stays the current language, as a pack does carry it, but the help
// file is left empty.
TEST(LauncherLanguageTest, ALanguageThatIsNoFileNameNamesNoHelpFile) {
  LauncherBench bench;
  bench.AddPack("x.lng", "../../etc/passwd", {});
  bench.store().SetString(kUser, kGeneral, "DefaultLanguage", "../../etc/passwd");
  bench.ui.steps = {{kChoiceAudioCd, kSelectionExit}};
  bench.Run({});
  EXPECT_EQ(bench.language, "../../etc/passwd");
  EXPECT_EQ(bench.helpFile, "");
}

TEST(LauncherHandOverTest, AudioCdHandsThePlaylistFilesToTheWizardUntilItEnds) {
  LauncherBench bench;
  ASSERT_TRUE(bench.hasWizard());
  const std::string list = bench.root() + "/list.qpl";
  host_playlist::Header header;
  header.basePath = list;
  std::string error;
  ASSERT_TRUE(host_playlist::WriteFile(
      list,
      host_playlist::EncodePlaylist(header, {host_playlist::FileRecord("file:///music/a b.mp3"),
                                             host_playlist::FolderRecord("file:///music/"),
                                             host_playlist::FileRecord("http://radio/stream.mp3"),
                                             host_playlist::FileRecord("FILE:///music/upper.mp3"),
                                             host_playlist::FileRecord("/music/plain.mp3"),
                                             host_playlist::FileRecord("file://relative/c.wav")}),
      &error))
      << error;
  // Back on the wizard's first page brings the selection back, with the
  // choice as the user left it; Exit in the wizard ends the launcher.
  bench.wizard().exitCodes = {2, 0};
  // The first pair matches exit code 2, after which the selection returns; the second matches 0,
  // which ends the run.
  bench.ui.steps = {{kChoiceAudioCd, kSelectionNext}, {kChoiceAudioCd, kSelectionNext}};

  EXPECT_EQ(bench.Run({"-p", list}), 0);
  EXPECT_EQ(bench.ui.dialogsShown, 2);
  EXPECT_TRUE(bench.ui.errors.empty());
  ASSERT_EQ(bench.wizard().runs.size(), 2u);
  // The results of each wizard run must be given back, so two runs mean two frees. The library
  // itself is initialised once and kept across both runs.
  EXPECT_EQ(bench.wizard().freed, 2);
  EXPECT_EQ(bench.wizard().initCalls, 1);
  for (const FakeWizardRun& run : bench.wizard().runs) {
    // The wizard gets the key without the leading "Software" and without "General", unlike
    // kGeneral.
    EXPECT_EQ(run.registryKey, "velmoria\\Velmoria Meldora Flarex! AudioCD Add-on");
    EXPECT_TRUE(run.registryRootNull);
    EXPECT_EQ(run.language, "english");
    EXPECT_EQ(run.fileCount, 2);
    EXPECT_EQ(run.files, (std::vector<std::string>{"/music/a b.mp3", "relative/c.wav"}));
    EXPECT_EQ(run.appName, "Velmoria Flarex! AudioCD");
    EXPECT_EQ(run.aboutText,
              "Velmoria Flarex! AudioCD\nVelmoria Flarex! AudioCD by the test maker.\n"
              "Credits to Velmoria Flarex! AudioCD friends.\n");
    // No rivolet.png was put beside the launcher here, and the wizard then gets an empty icon
    // path.
    EXPECT_EQ(run.largeIcon, "");
  }
  EXPECT_EQ(bench.aboutText, bench.wizard().runs[0].aboutText);
  // Before each run the user hears which entries stay behind, and why.
  const std::string leftOut =
      "The wizard takes only the player's entries that are file:// addresses; these are left "
      "out:\n"
      "file:///music/ (a folder)\n"
      "http://radio/stream.mp3 (not a local file)\n"
      "FILE:///music/upper.mp3 (not a file:// address)\n"
      "/music/plain.mp3 (not a file:// address)";
  EXPECT_EQ(bench.ui.messages, (std::vector<std::string>{leftOut, leftOut}));
}

// Ten entries are named and the rest counted, except that a single eleventh is named too, since a
// count would take up the same line. With 11 left out the text is the heading and 11 names; with
// 12 it is the heading, the names 0 to 9 and a count of 2. Both come to 12 lines.
TEST(LauncherHandOverTest, ManyEntriesLeftBehindAreCountedPastTheFirstTen) {
  const struct {
    int leftOut;
    std::vector<std::string> lastLines;
  } cases[] = {
      {11, {"http://radio/9.mp3 (not a local file)", "http://radio/10.mp3 (not a local file)"}},
      {12, {"http://radio/9.mp3 (not a local file)", "More entries left out: 2"}},
  };
  for (const auto& c : cases) {
    LauncherBench bench;
    const std::string list = bench.root() + "/list.qpl";
    host_playlist::Header header;
    header.basePath = list;
    // One entry the wizard can take is included, to show that a long list of refused ones does not
    // keep it from being handed over.
    std::vector<host_playlist::Record> records = {host_playlist::FileRecord("file:///music/a.mp3")};
    for (int i = 0; i < c.leftOut; ++i)
      records.push_back(host_playlist::FileRecord("http://radio/" + std::to_string(i) + ".mp3"));
    std::string error;
    ASSERT_TRUE(
        host_playlist::WriteFile(list, host_playlist::EncodePlaylist(header, records), &error))
        << error;
    bench.ui.steps = {{kChoiceAudioCd, kSelectionNext}};
    bench.Run({"-p", list});
    ASSERT_EQ(bench.wizard().runs.size(), 1u) << c.leftOut;
    EXPECT_EQ(bench.wizard().runs[0].files, std::vector<std::string>{"/music/a.mp3"});
    ASSERT_EQ(bench.ui.messages.size(), 1u) << c.leftOut;
    std::vector<std::string> lines;
    std::stringstream text(bench.ui.messages[0]);
    for (std::string line; std::getline(text, line);)
      lines.push_back(line);
    ASSERT_EQ(lines.size(), 12u) << bench.ui.messages[0];
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()), c.lastLines) << c.leftOut;
  }
}

// A playlist that was named but could not be read is told, with its path
// and the reason, before the wizard starts empty; none named, nothing told.
TEST(LauncherHandOverTest, WithoutAUsablePlaylistTheWizardStartsEmpty) {
  // Two complete entries. Cutting nine bytes off the end damages only the second, yet the test
  // expects no tracks at all: a playlist is taken whole or not at all.
  const auto whole = host_playlist::EncodePlaylist(
      host_playlist::Header{}, {host_playlist::FileRecord("file:///music/a.mp3"),
                                host_playlist::FileRecord("file:///music/b.mp3")});
  host_playlist::Header newer;
  newer.version = 0x10001;
  // The entry lacks its terminator although the file is not cut, so the damage has to be noticed
  // while reading the entry itself.
  host_playlist::Record unterminated = host_playlist::FileRecord("file:///music/a.mp3");
  unterminated.terminate = false;
  // The reason depends on the order of the checks. Five bytes of a real playlist agree with the
  // signature as far as they go and are "cut short", while nine bytes of plain text are also
  // shorter than a header but already differ, so they are "not a playlist".
  const struct {
    const char* name;
    // Written to the playlist path, which is "-p"'s value, unless null.
    std::optional<std::vector<uint8_t>> bytes;
    std::vector<std::string> arguments;
    const char* reason;  // null: nothing is told
  } cases[] = {
      {"no switch", std::nullopt, {}, nullptr},
      {"switch without a file", std::nullopt, {"-p"}, nullptr},
      {"missing file", std::nullopt, {"-p", "LIST"}, "there is no such file"},
      {"cut off in the middle of an entry",
       std::vector<uint8_t>(whole.begin(), whole.end() - 9),
       {"-p", "LIST"},
       "it is damaged or cut short"},
      {"cut off in the header",
       std::vector<uint8_t>(whole.begin(), whole.begin() + 20),
       {"-p", "LIST"},
       "it is cut short"},
      {"cut off inside the signature",
       std::vector<uint8_t>(whole.begin(), whole.begin() + 5),
       {"-p", "LIST"},
       "it is cut short"},
      // A list of paths, shorter than a playlist's header.
      {"a short text file",
       std::vector<uint8_t>{'/', 'm', '/', 'a', '.', 'm', 'p', '3', '\n'},
       {"-p", "LIST"},
       "it is not a playlist of the player"},
      {"an empty file", std::vector<uint8_t>{}, {"-p", "LIST"}, "it is empty"},
      {"not a playlist",
       std::vector<uint8_t>(200, 'x'),
       {"-p", "LIST"},
       "it is not a playlist of the player"},
      {"newer version",
       host_playlist::EncodePlaylist(newer, {}),
       {"-p", "LIST"},
       "it was written by a newer version of the player"},
      {"damaged entry",
       host_playlist::EncodePlaylist(host_playlist::Header{}, {unterminated}),
       {"-p", "LIST"},
       "it is damaged or cut short"},
      {"a folder", std::nullopt, {"-p", "FOLDER"}, "it is a folder, not a file"},
  };
  for (const auto& c : cases) {
    LauncherBench bench;
    const std::string list = bench.root() + "/list.qpl";
    if (c.bytes)
      LauncherBench::WriteFile(list, *c.bytes);
    std::vector<std::string> arguments = c.arguments;
    // LIST and FOLDER stand for paths that are known only once the bench has made its root folder.
    for (std::string& argument : arguments) {
      if (argument == "LIST")
        argument = list;
      else if (argument == "FOLDER")
        argument = bench.root();
    }
    bench.ui.steps = {{kChoiceAudioCd, kSelectionNext}};
    bench.Run(arguments);
    ASSERT_EQ(bench.wizard().runs.size(), 1u) << c.name;
    EXPECT_EQ(bench.wizard().runs[0].fileCount, 0) << c.name;
    // With no tracks the wizard gets a null list and a count of 0, not a pointer to an empty list.
    EXPECT_TRUE(bench.wizard().runs[0].filesNull) << c.name;
    EXPECT_EQ(bench.ui.dialogsShown, 1) << c.name;
    std::vector<std::string> told;
    // A case with a reason must have a second argument, because the message repeats the path from
    // there. The bare "-p" case has none, and its null reason keeps this from being reached.
    if (c.reason)
      told.push_back(
          "The player's playlist could not be read, so the wizard starts without its tracks:\n" +
          arguments[1] + ": " + c.reason);
    EXPECT_EQ(bench.ui.messages, told) << c.name;
  }
}

TEST(LauncherHandOverTest, TheIconBesideTheLauncherGoesToTheWizard) {
  LauncherBench bench;
  // Four bytes are enough, as the launcher only passes the path on. The same file serves as both
  // the large and the small icon.
  LauncherBench::WriteFile(bench.programDir() + "/rivolet.png", {0x89, 'P', 'N', 'G'});
  bench.ui.steps = {{kChoiceAudioCd, kSelectionNext}};
  bench.Run({});
  ASSERT_EQ(bench.wizard().runs.size(), 1u);
  EXPECT_EQ(bench.wizard().runs[0].largeIcon, bench.programDir() + "/rivolet.png");
  EXPECT_EQ(bench.wizard().runs[0].smallIcon, bench.programDir() + "/rivolet.png");
}

// The library is loaded and initialised before the first selection, so a failure there ends with
// result 1 and no dialog. The missing start functions matter only once the audio CD is chosen: one
// dialog has been shown by then, and the result is 0.
TEST(LauncherHandOverTest, WizardLibrariesThatFailTheLauncher) {
  // Each box names the library file, why it failed and what to do.
  const std::string advice =
      "Keep libtesmond.so, libzelk.so and the MSG folder beside rivolet, or install the program "
      "again. In a build, run the rivolet in the build's bin folder.";
  const struct {
    const char* variant;
    std::string errorStart;  // then the reason
    std::string reasonPart;
    int dialogs;
    int result;
  } cases[] = {
      {"", "Could not load libtesmond.so\n",
       "libtesmond.so: cannot open shared object file: No such file or directory", 0, 1},
      {"no_init", "Could not load libtesmond.so\n", "undefined symbol: TesmondInit", 0, 1},
      {"init_fails", "Ne peut charger Tesmond\n", "it could not load its engine library libzelk.so",
       0, 1},
      {"no_start", "libtesmond.so is invalid\n", "It lacks StartFlarex or FreeFlarexResults.", 1,
       0},
  };
  for (const auto& c : cases) {
    LauncherBench bench(c.variant);
    // The French heading can appear only if the language pack is loaded before the wizard library
    // is initialised. Changing that order would bring back the English text.
    if (std::string(c.variant) == "init_fails") {
      bench.AddPack("fr.lng", "French", {{"Rivolet.Rivolet", "Ne peut charger Tesmond"}});
      bench.store().SetString(kUser, kGeneral, "DefaultLanguage", "french");
    }
    // The second step is left unused in every case. For "no_start" this shows that the launcher
    // ends after the error and does not return to the selection.
    bench.ui.steps = {{kChoiceAudioCd, kSelectionNext}, {kChoiceAudioCd, kSelectionNext}};
    EXPECT_EQ(bench.Run({}), c.result) << c.variant;
    ASSERT_EQ(bench.ui.errors.size(), 1u) << c.variant;
    const std::string& error = bench.ui.errors[0];
    EXPECT_TRUE(error.starts_with(c.errorStart)) << error;
    EXPECT_NE(error.find(c.reasonPart), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("\n" + advice)) << error;
    EXPECT_EQ(bench.ui.dialogsShown, c.dialogs) << c.variant;
  }
}

TEST(LauncherHandOverTest, WithoutTheWizardsAboutMessageTheLauncherSaysItsOwn) {
  LauncherBench bench("no_about");
  bench.ui.steps = {{kChoiceAudioCd, kSelectionNext}};
  bench.Run({});
  ASSERT_EQ(bench.wizard().runs.size(), 1u);
  const std::string& about = bench.wizard().runs[0].aboutText;
  EXPECT_TRUE(about.starts_with("Velmoria Flarex! AudioCD\nCopyright")) << about;
  EXPECT_TRUE(about.ends_with("\n\n")) << about;
}

// The program path is AppDir followed by "/flarex", and the arguments go on unchanged, so the data
// CD program can read the same playlist. After a successful start the launcher is finished: the
// second scripted step is never used and no wizard runs.
TEST(LauncherDataCdTest, TheDataCdProgramStartsWithTheLaunchersArguments) {
  LauncherBench bench;
  bench.store().SetString(kUser, kDataCd, "AppDir", "/opt/flarex");
  bench.ui.steps = {{kChoiceMp3DataCd, kSelectionNext}, {kChoiceAudioCd, kSelectionNext}};
  const std::vector<std::string> arguments = {"-p", "/home/ann/list.qpl"};
  EXPECT_EQ(bench.Run(arguments), 0);
  ASSERT_EQ(bench.shell.started.size(), 1u);
  EXPECT_EQ(bench.shell.started[0].first, "/opt/flarex/flarex");
  EXPECT_EQ(bench.shell.started[0].second, arguments);
  EXPECT_EQ(bench.ui.dialogsShown, 1);
  EXPECT_TRUE(bench.wizard().runs.empty());
}

TEST(LauncherDataCdTest, AFailedStartIsToldAndTheSelectionComesBack) {
  LauncherBench bench;
  bench.store().SetString(kUser, kDataCd, "AppDir", "/opt/flarex");
  bench.shell.startSucceeds = false;
  // One step for two dialogs: the second dialog comes from the failed start, and the run then ends
  // without a scripted answer.
  bench.ui.steps = {{kChoiceMp3DataCd, kSelectionNext}};
  bench.Run({});
  EXPECT_EQ(bench.ui.messages, std::vector<std::string>{"Could not launch Flarex!"});
  EXPECT_EQ(bench.ui.dialogsShown, 2);
  // The returning dialog opens on the data CD choice the user made, not on the audio CD choice a
  // new dialog begins with.
  EXPECT_EQ(bench.ui.choicesSeen[1], kChoiceMp3DataCd);
}

// The question is asked whenever AppDir names no folder. Yes opens the stored address and No opens
// nothing, but the selection comes back either way, as the program is still not installed.
TEST(LauncherDataCdTest, AMissingDataCdProgramIsOfferedForDownload) {
  for (const bool yes : {true, false}) {
    LauncherBench bench;
    bench.store().SetString(kUser, kGeneral, "URL_FlarexDownload", "https://example.org/flarex");
    // An empty folder counts as not installed.
    bench.store().SetString(kUser, kDataCd, "AppDir", "");
    bench.ui.answerYes = yes;
    bench.ui.steps = {{kChoiceMp3DataCd, kSelectionNext}};
    bench.Run({});
    EXPECT_EQ(bench.ui.questions,
              std::vector<std::string>{"Flarex! DataCD is currently not installed. Do you want to "
                                       "download it?"});
    EXPECT_EQ(bench.shell.urls, yes ? std::vector<std::string>{"https://example.org/flarex"}
                                    : std::vector<std::string>{});
    EXPECT_TRUE(bench.shell.started.empty());
    EXPECT_EQ(bench.ui.dialogsShown, 2);
  }
}

// Yes to the download with no address set, or one the desktop cannot open:
// the user is told, never left with nothing happening.
TEST(LauncherDataCdTest, ADownloadPageThatCannotOpenIsTold) {
  // The address is put on a second line of the message so that the user can open it by hand. With
  // none stored, the message is the first sentence alone, without a trailing line break.
  const struct {
    const char* url;
    const char* told;
  } cases[] = {
      {nullptr, "The download page could not be opened."},
      {"https://example.org/flarex",
       "The download page could not be opened.\nhttps://example.org/flarex"},
  };
  for (const auto& c : cases) {
    LauncherBench bench;
    if (c.url)
      bench.store().SetString(kUser, kGeneral, "URL_FlarexDownload", c.url);
    bench.shell.openSucceeds = false;
    bench.ui.answerYes = true;
    bench.ui.steps = {{kChoiceMp3DataCd, kSelectionNext}};
    bench.Run({});
    EXPECT_EQ(bench.ui.messages, std::vector<std::string>{c.told});
    EXPECT_EQ(bench.ui.dialogsShown, 2);
  }
}

TEST(LauncherDataCdTest, DownloadsOpenOnlyWebAddresses) {
  // The real shell is used here, not the bench's recording one, so each input is one it must turn
  // down or fail on, and nothing opens on the machine running the tests. "-h" matters because a
  // program given it as an argument could take it for an option.
  rivolet::DesktopLauncherShell shell;
  EXPECT_FALSE(shell.OpenUrl("file:///etc/passwd"));
  EXPECT_FALSE(shell.OpenUrl("-h"));
  EXPECT_FALSE(shell.OpenUrl(""));
  EXPECT_FALSE(shell.StartProgram("/nonexistent/flarex", {}));
}

TEST(LauncherSelectionTest, TheWindowMenuShowsAboutAndHelpOpensTheHelpFile) {
  // Only records the calls. EndDialog closes nothing, so one dialog object can be sent both Next
  // and Exit below.
  struct View : rivolet::ISelectionView {
    std::vector<int> ended;
    std::vector<std::string> abouts;
    void EndDialog(rivolet::SelectionResult result) override { ended.push_back(result); }
    void ShowAbout(const std::string& text) override { abouts.push_back(text); }
  } view;
  std::vector<std::string> topics;
  rivolet::CSelectionDlg dialog("About us",
                                [&](std::string_view topic) { topics.emplace_back(topic); });
  EXPECT_EQ(dialog.GetChoice(), kChoiceAudioCd);
  // The low four bits of a window menu command belong to the system and are masked off, so 16 to
  // 31 all mean About: 31 without its low bits is 16, while 15 gives 0 and 32 stays 32. 0xF010 has
  // the same low byte as 16 but is refused, so the higher bits must be compared too.
  for (const int command : {16, 17, 31})
    EXPECT_TRUE(dialog.OnSystemCommand(command, view)) << command;
  for (const int command : {15, 32, 0xF010})
    EXPECT_FALSE(dialog.OnSystemCommand(command, view)) << command;
  EXPECT_EQ(view.abouts, std::vector<std::string>(3, "About us"));
  dialog.OnHelp();
  EXPECT_EQ(topics, std::vector<std::string>{"#100"});
  dialog.OnNext(view);
  dialog.OnExit(view);
  EXPECT_EQ(view.ended, (std::vector<int>{kSelectionNext, kSelectionExit}));

  LauncherBench bench;
  bench.Run({});
  rivolet::LauncherServices services;
  // The services hold plain pointers to the bench's parts, so the bench has to outlive the app.
  // Declaring it first ensures this, as locals are destroyed in reverse order.
  services.ui = &bench.ui;
  services.shell = &bench.shell;
  services.programDirectory = bench.programDir();
  services.settingsDirectory = bench.root() + "/config";
  services.keepWizardLoaded = false;
  rivolet::CRivoletApp app(services);
  // ShowHelp depends on the language chosen during start-up, so this call comes first. With no
  // language set, the help file is lang/english.html.
  app.InitInstance({});
  app.ShowHelp("#100");
  // A help file that does not exist is never passed to the desktop. Its presence is checked at
  // each call, so the same app opens it once it has been written.
  EXPECT_TRUE(bench.shell.files.empty());
  LauncherBench::WriteFile(bench.programDir() + "/lang/english.html", {'<'});
  app.ShowHelp("#100");
  EXPECT_EQ(bench.shell.files, std::vector<std::string>{bench.programDir() + "/lang/english.html"});
}

}  // namespace
