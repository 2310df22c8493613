/*
 * Runs CTesmondApp::RunWizard from start to end with recording dialogs, shell and frame, and
 * checks what a run sets up, shows and gives back. A test first prepares the files, answers and
 * services, then looks at the app from frame_.during, because the playlist, manager and event sink
 * are gone once RunWizard returns. The checks after it cover the exit code, the recorded boxes and
 * the released objects. Some tests use a fake engine that counts its live objects, and the last
 * one lets three worker threads compete with the window thread.
 */
#include "wizard/core/tesmond_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "engine/messages/report.h"
#include "lang_pack_builder.h"
#include "sink_test_support.h"
#include "wizard/engine_manager.h"
#include "wizard_run_fixture.h"
#include "wizard_test_support.h"

namespace tesmond {
namespace {

using namespace testkit;

// A null list gives an empty result, because the loop condition tests the pointer before it asks
// for the count.
std::vector<std::string> Titles(CPlaylist* list) {
  std::vector<std::string> out;
  for (int i = 0; list && i < list->GetCount(); ++i)
    out.push_back(list->GetEntry(i).title);
  return out;
}

using WizardRun = WizardRunFixture;

TEST_F(WizardRun, FilesAreProbedIntoAFreshPlaylistAndAllGoesAtTheEnd) {
  // Two readable files surround one that does not exist and one with an unknown ending, so the
  // playlist check also shows that the order is kept when files drop out.
  files_ = {FixturePath("tone_44100_2.wav"), root_.string() + "/missing.mp3",
            WriteFile("notes.txt", {'h', 'i'}), FixturePath("tone_22050_1_cbr.mp3")};
  CTesmondApp app(Services());
  // A failed ASSERT inside the lambda leaves only the lambda. This flag stays false then, and also
  // if the frame never ran.
  bool checked = false;
  frame_.during = [&](CTesmondApp& a) {
    EXPECT_EQ(Titles(a.GetPlaylist()),
              (std::vector<std::string>{"tone_44100_2", "tone_22050_1_cbr"}));
    EXPECT_GT(a.GetPlaylist()->GetEntry(0).durationMs, 1000u);
    EXPECT_TRUE(a.GetPlaylist()->GetNormalize());
    ASSERT_TRUE(a.GetManager());
    ASSERT_TRUE(a.GetEventSink());
    // The manager reports to the run's sink, and the stream chains find the
    // same manager.
    zelk::Ref<zelk::IEventSink> installed = zelk::adopt(a.GetManager()->GetEventSink());
    // The sink is cast to the interface first, so that the addresses compared are both those of
    // its IEventSink part.
    EXPECT_EQ(installed.get(), static_cast<zelk::IEventSink*>(a.GetEventSink().get()));
    EXPECT_EQ(tesmond::GetManager().get(), a.GetManager().get());
    EXPECT_EQ(a.GetAppName(), "Velmoria Burner");
    EXPECT_EQ(a.GetAboutText(), "About Velmoria");
    EXPECT_EQ(a.GetModuleDirectory(), LibraryDir());
    EXPECT_TRUE(a.Settings().HasKey());
    // The files left out were named before the wizard showed.
    EXPECT_EQ(dialogs_.messages.size(), 1u);
    checked = true;
  };
  EXPECT_EQ(app.RunWizard(Params()), 0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(frame_.runs, 1);
  EXPECT_EQ(frame_.lastStart.largeIcon, "/icons/big.png");
  EXPECT_EQ(frame_.lastStart.smallIcon, "");
  ASSERT_EQ(dialogs_.waits.size(), 2u);
  EXPECT_EQ(dialogs_.waits[0].text, "Starting...");
  EXPECT_EQ(dialogs_.waits[0].delayMs, 500u);
  EXPECT_FALSE(dialogs_.waits[0].cancellable);
  EXPECT_EQ(dialogs_.waits[1].text, "Checking songs in playlist");
  EXPECT_EQ(dialogs_.waits[1].delayMs, 750u);
  EXPECT_TRUE(dialogs_.waits[1].cancellable);
  EXPECT_TRUE(dialogs_.waits[0].closed && dialogs_.waits[1].closed);
  // Unusable files are left out, and named with their reasons in one box
  // once the checking is over.
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].caption, "Velmoria Burner");
  EXPECT_EQ(dialogs_.messages[0].icon, MessageIcon::kExclamation);
  EXPECT_EQ(dialogs_.messages[0].waitsOpen, 0u);
  EXPECT_EQ(dialogs_.messages[0].text,
            "Could not read file: " + root_.string() + "/missing.mp3: there is no such file\n" +
                "Could not read file: " + files_[2] +
                ": files ending in .txt cannot be read; known formats: .mp3, .wav");

  EXPECT_EQ(app.GetPlaylist(), nullptr);
  EXPECT_EQ(app.GetPluginRegistry(), nullptr);
  EXPECT_FALSE(app.GetManager());
  EXPECT_FALSE(app.GetEventSink());
  EXPECT_FALSE(tesmond::GetManager());
  EXPECT_FALSE(app.Settings().HasKey());
}

TEST_F(WizardRun, OnlyBackOnTheFirstPageGivesExitCode2) {
  // The plain frame results 2 and 1 both end in exit code 0, which shows that the frame's number
  // is translated and not passed through.
  const struct {
    int frameResult;
    int32_t exitCode;
  } cases[] = {{kFrameResultBackFromFirstPage, 2}, {kFrameResultExit, 0}, {2, 0}, {1, 0}};
  // One app serves all the cases, so each pass also starts a run on an app that has already
  // finished one.
  CTesmondApp app(Services());
  for (const auto& c : cases) {
    frame_.result = c.frameResult;
    EXPECT_EQ(app.RunWizard(Params()), c.exitCode) << c.frameResult;
  }
  // With no frame at all the run ends as if the user left with Exit.
  WizardServices noFrame = Services();
  noFrame.frame = nullptr;
  app.SetServices(noFrame);
  EXPECT_EQ(app.RunWizard(Params()), 0);
}

TEST_F(WizardRun, ALongListOfFilesNotReadStaysOnTheScreen) {
  // Up to eleven files are named one per line. Beyond that, ten are named and the last line counts
  // the rest: 12 missing files give 10 names and "2 more", 300 give 10 names and "290 more", 11
  // lines both times.
  const struct {
    int missing;
    int lines;
    std::string last;
  } cases[] = {
      {1, 1, "m0.mp3: there is no such file"},
      {10, 10, "m9.mp3: there is no such file"},
      // One file over is named rather than counted.
      {11, 11, "m10.mp3: there is no such file"},
      {12, 11, "2 more files could not be read."},
      {300, 11, "290 more files could not be read."},
  };
  for (const auto& c : cases) {
    files_ = {FixturePath("tone_44100_2.wav")};
    for (int i = 0; i < c.missing; ++i)
      files_.push_back(root_.string() + "/m" + std::to_string(i) + ".mp3");
    // The fixture's dialogs outlive each pass, so old boxes must go before the count of one can
    // hold.
    dialogs_.messages.clear();
    CTesmondApp app(Services());
    app.RunWizard(Params());
    ASSERT_EQ(dialogs_.messages.size(), 1u) << c.missing;
    const std::string& text = dialogs_.messages[0].text;
    // The text does not end in a newline, so there is one line more than there are newlines.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') + 1, c.lines) << c.missing;
    EXPECT_TRUE(text.ends_with(c.last)) << text;
  }
}

TEST_F(WizardRun, CancelWhileCheckingKeepsTheFilesAddedSoFar) {
  files_ = {FixturePath("tone_44100_2.wav"), FixturePath("tone_44100_1.wav"),
            FixturePath("tone_22050_2.wav")};
  // The cancel comes at the checking box once two files are done. The third file is readable and
  // is missing from the list only for that reason, and the wizard still opens with the first two.
  dialogs_.cancelText = "Checking songs in playlist";
  dialogs_.cancelAfter = 2;
  CTesmondApp app(Services());
  frame_.during = [](CTesmondApp& a) {
    EXPECT_EQ(Titles(a.GetPlaylist()), (std::vector<std::string>{"tone_44100_2", "tone_44100_1"}));
  };
  app.RunWizard(Params());
  EXPECT_EQ(frame_.runs, 1);
}

TEST_F(WizardRun, EachFileIsReadOnTheBoxsWorkerWhileTheWindowThreadGoesOn) {
  files_ = {FixturePath("tone_44100_2.wav"), root_.string() + "/missing.mp3",
            FixturePath("tone_22050_1_cbr.mp3")};
  // Counted once for each piece of work done behind a box, so three files must give three turns.
  int turns = 0;
  dialogs_.whileWorking = [&] { ++turns; };
  CTesmondApp app(Services());
  frame_.during = [](CTesmondApp& a) {
    EXPECT_EQ(Titles(a.GetPlaylist()),
              (std::vector<std::string>{"tone_44100_2", "tone_22050_1_cbr"}));
  };
  app.RunWizard(Params());
  // The window thread had its turn during every file, the one that could not
  // be read included.
  EXPECT_EQ(turns, 3);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_NE(dialogs_.messages[0].text.find("missing.mp3: there is no such file"),
            std::string::npos);
}

TEST_F(WizardRun, TheLanguageChoosesThePackAndNamesTheHelpFile) {
  LangPackSpec spec;
  // This name is what the requested language is matched against. Both "deutsch" and "DEUTSCH" find
  // the pack, so neither the case nor the part in brackets has to be given.
  spec.strings[2] = "Deutsch (Deutschland)";
  spec.entries = {{"CTesmondApp.CheckingPlaylist", "Lieder werden geprüft"},
                  {"CTesmondApp.StartingUp", "Start..."}};
  WriteFile("lib/lang/de.lng", BuildLangPack(spec));
  CTesmondApp app(Services());

  std::string helpFile;
  // The lambda stays installed for all later runs in this test, so helpFile is written anew by
  // each of them.
  frame_.during = [&](CTesmondApp& a) {
    helpFile = a.GetHelpFile();
    a.ShowHelp("#200");
  };
  app.RunWizard(Params("deutsch"));
  // The pack is chosen after the first box has shown.
  EXPECT_EQ(dialogs_.waits[0].text, "Starting...");
  EXPECT_EQ(dialogs_.waits[1].text, "Lieder werden geprüft");
  EXPECT_EQ(helpFile, LibraryDir() + "/lang/deutsch.html");
  EXPECT_TRUE(shell_.files.empty());  // no help file: nothing opens

  WriteFile("lib/lang/deutsch.html", {'<', 'p', '>'});
  app.RunWizard(Params("deutsch"));
  // The shell gets the bare path; the topic passed to ShowHelp is not part of it.
  EXPECT_EQ(shell_.files, std::vector<std::string>{LibraryDir() + "/lang/deutsch.html"});

  // The help file takes the language as it was spelled by the caller, even where no pack matches,
  // as with Klingon. An empty name or one with path parts gives no help file, which keeps the path
  // inside the language folder.
  const struct {
    const char* language;
    const char* helpFile;  // below the library folder; "" for none
    const char* checking;
  } cases[] = {
      {"Klingon", "/lang/Klingon.html", "Checking songs in playlist"},
      {"", "", "Checking songs in playlist"},
      {"../../etc/passwd", "", "Checking songs in playlist"},
      {"..", "", "Checking songs in playlist"},
      {"DEUTSCH", "/lang/DEUTSCH.html", "Lieder werden geprüft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    // Cleared so that index 1 is the checking box of this run and not of an earlier one.
    dialogs_.waits.clear();
    app.RunWizard(Params(c.language));
    // The first character is tested: an empty string in the table means that no help file is
    // expected.
    EXPECT_EQ(helpFile, *c.helpFile ? LibraryDir() + c.helpFile : "");
    EXPECT_EQ(dialogs_.waits[1].text, c.checking);
  }
}

TEST_F(WizardRun, EachRunStartsAfreshButWriteSettingsStay) {
  files_ = {FixturePath("tone_44100_2.wav")};
  CTesmondApp app(Services());
  CPlaylist* first = nullptr;
  frame_.during = [&](CTesmondApp& a) {
    first = a.GetPlaylist();
    EXPECT_EQ(a.GetPlaylist()->GetCount(), 1);
    // These settings belong to the app and not to the run, so the second run below must still see
    // them while its playlist starts empty.
    a.GetWriteSettings().speed = 16;
    a.GetWriteSettings().dao = 1;
    a.SetBufferData(true);
  };
  app.RunWizard(Params());
  // The run takes its files from this list; left filled, it would put the same song into the
  // second playlist.
  files_.clear();
  frame_.during = [&](CTesmondApp& a) {
    EXPECT_EQ(a.GetPlaylist()->GetCount(), 0);
    EXPECT_EQ(a.GetWriteSettings().speed, 16u);
    EXPECT_EQ(a.GetWriteSettings().dao, 1);
    EXPECT_TRUE(a.GetBufferData());
  };
  app.RunWizard(Params());
  EXPECT_EQ(frame_.runs, 2);
  // The pointer is only compared with null. The playlist behind it went away with the first run
  // and must not be read here.
  EXPECT_NE(first, nullptr);
}

TEST_F(WizardRun, EveryRunLoadsTheCodecPlugInBesideTheLibraryAgain) {
  WizardServices services = Services();
  services.libraryFolder = WIZARD_PLUGIN_DIR;
  CTesmondApp app(services);
  std::vector<int32_t> decoders;
  frame_.during = [&](CTesmondApp& a) {
    // One count is added for each run, so the two entries show that the second run neither lost
    // the plug-in nor added it twice.
    decoders.push_back(a.GetPluginRegistry()->GetDecoderCount());
  };
  app.RunWizard(Params());
  app.RunWizard(Params());
  // The plug-in's decoder first, then the built-in MP3 and WAV decoders.
  EXPECT_EQ(decoders, (std::vector<int32_t>{3, 3}));
}

TEST_F(WizardRun, TheDebugSettingDecidesWhetherFrequentDebugReachesTheLog) {
  // The -1 means that no setting is written, and it has to come first: the settings folder is
  // shared by the passes, so a value once written would still be there. Only 0 lets the frequent
  // text into the log; a missing setting acts like 1.
  for (int32_t setting : {-1, 0, 1}) {
    SCOPED_TRACE(setting);
    AppSettings settings(Services().settingsDirectory);
    settings.SetRegistryKey(kTestRegistryKey);
    if (setting >= 0) {
      ASSERT_TRUE(settings.WriteInt("Debug", "FilterDebugLevel2", setting));
    }
    CTesmondApp app(Services());
    std::string log;
    frame_.during = [&](CTesmondApp& a) {
      auto source = a.GetManager().query<zelk::IMessageSource>(zelk::kIdMessageSource);
      // Message 67 is of the frequent kind that the setting filters. Message 9 after it is not,
      // and has to arrive in all three passes.
      zelk::ReportText(source.get(), zelk::Operation::Trace, zelk::Phase::Trace, 67, "often\n");
      zelk::Report(source.get(), zelk::Operation::Trace, zelk::Phase::Trace, 9);
      // Copied while the wizard is up, since the sink and its log go with the run.
      log = a.GetEventSink()->GetLog();
    };
    app.RunWizard(Params());
    EXPECT_EQ(log.find("often\n") != std::string::npos, setting == 0);
    EXPECT_NE(log.find("Opening tray\n"), std::string::npos);
  }
}

TEST_F(WizardRun, RecorderAndDiscAreKeptWithOneReferenceUntilTheRunEnds) {
  // The fakes stand before the app, so they are still there when it lets go of them. They start
  // with no references, which makes the counts below the app's own.
  FakeRecorder first("A", 0, 1, "x"), second("B", 0, 2, "y");
  FakeDisc disc, other;
  CTesmondApp app(Services());
  frame_.during = [&](CTesmondApp& a) {
    a.SetRecorder(&first);
    a.SetDisc(&disc);
    EXPECT_EQ(first.refs, 1);
    EXPECT_EQ(disc.refs, 1);
    a.SetRecorder(&second);
    a.SetDisc(&other);
    // Setting a new recorder or disc must release the one before it at once, not at the end of the
    // run.
    EXPECT_EQ(first.refs, 0);
    EXPECT_EQ(disc.refs, 0);
    EXPECT_EQ(a.GetRecorder(), &second);
    EXPECT_EQ(second.refs, 1);  // no reference of the caller's
    {
      zelk::Ref<zelk::ICD> held = a.GetDisc();
      // GetDisc hands out a counted reference, so there are two until the scope closes.
      // GetRecorder above gives a plain pointer and leaves the count at 1.
      EXPECT_EQ(other.refs, 2);
    }
    a.SetDisc(nullptr);
    EXPECT_EQ(other.refs, 0);
    // Set again so that the end of the run has a disc to release; the check after the run would
    // prove nothing otherwise.
    a.SetDisc(&disc);
  };
  app.RunWizard(Params());
  EXPECT_EQ(second.refs, 0);
  EXPECT_EQ(disc.refs, 0);
  EXPECT_EQ(app.GetRecorder(), nullptr);
}

class EngineObjectsOfARun : public WizardRunFixture {
 protected:
  void SetUp() override {
    WizardRunFixture::SetUp();
    // The fake engine's switches are shared by all tests that use it, so they are put back before
    // each one.
    FakeEngine().failCreate = false;
    FakeEngine().createWithoutStoring = false;
  }
  WizardServices FakeServices() {
    WizardServices s = Services();
    s.createManager = &FakeCreateManager;
    return s;
  }
};

TEST_F(EngineObjectsOfARun, EveryEngineObjectARunMadeIsReleased) {
  CTesmondApp app(FakeServices());
  // Keeps the manager alive beyond the run, so that the calls it recorded can be read afterwards.
  zelk::Ref<zelk::IManager> held;
  frame_.during = [&](CTesmondApp& a) {
    held = a.GetManager();
    EXPECT_GT(FakeEngine().liveStrings.load(), 0);  // the sink's parameter names
    zelk::Ref<CEngineEventSink> sink = a.GetEventSink();
    sink->OnMessage(nullptr, zelk::Operation::Write, zelk::Phase::Failed, -43, nullptr);
    sink->OnMessage(nullptr, zelk::Operation::Write, zelk::Phase::Trace, 9, nullptr);
    // The two messages and the report make the engine create further strings, which must all be
    // gone by the end as well.
    a.SendReport(false, "");
  };
  app.RunWizard(Params());
  ASSERT_TRUE(held);
  auto* manager = static_cast<FakeManager*>(held.get());
  // Installed with frequent debug filtered, removed at the end.
  EXPECT_EQ(manager->sinkCalls, (std::vector<bool>{true, false}));
  // No debug setting was written, so the last filter is on by default.
  EXPECT_EQ(manager->lastFilters, (std::vector<uint8_t>{0, 0, 0, 0, 1}));
  // This is the last reference. It has to go before the counters are read, or the manager would
  // still count as live.
  held.reset();
  EXPECT_EQ(FakeEngine().liveStrings.load(), 0);
  EXPECT_EQ(FakeEngine().managerRefs.load(), 0);
  EXPECT_EQ(FakeEngine().liveManagers.load(), 0);
}

TEST_F(EngineObjectsOfARun, AFailedManagerCreationEndsTheRunCleanly) {
  for (bool withoutStoring : {false, true}) {
    // Exactly one of the two switches is on in each pass, and both ways of failing must look the
    // same to the user.
    FakeEngine().failCreate = !withoutStoring;
    FakeEngine().createWithoutStoring = withoutStoring;
    dialogs_.messages.clear();
    CTesmondApp app(FakeServices());
    EXPECT_EQ(app.RunWizard(Params()), 0);
    // The frame never ran: the run ends with its message before the wizard is shown, yet still
    // with exit code 0.
    EXPECT_EQ(frame_.runs, 0);
    ASSERT_EQ(dialogs_.messages.size(), 1u);
    EXPECT_EQ(dialogs_.messages[0].caption, "Velmoria Burner");
    EXPECT_EQ(dialogs_.messages[0].text, "Could not create ZELK Manager");
    EXPECT_EQ(app.GetPlaylist(), nullptr);
    EXPECT_EQ(app.GetPluginRegistry(), nullptr);
    EXPECT_FALSE(app.GetEventSink());
    EXPECT_FALSE(tesmond::GetManager());
    EXPECT_EQ(FakeEngine().liveStrings.load(), 0);
    EXPECT_EQ(FakeEngine().liveManagers.load(), 0);
  }
  // Without any engine at all the same.
  WizardServices none = FakeServices();
  none.createManager = nullptr;
  dialogs_.messages.clear();
  CTesmondApp app(none);
  EXPECT_EQ(app.RunWizard(Params()), 0);
  ASSERT_EQ(dialogs_.messages.size(), 1u);
}

}  // namespace
}  // namespace tesmond

namespace tesmond {
namespace {

using namespace testkit;

// The preparation and write threads read the shared state and report
// through the engine while the window thread changes the recorder and the
// disc and the status page comes and goes.
using WizardRunThreads = WizardRunFixture;

TEST_F(WizardRunThreads, WorkerThreadsShareTheRunWithTheWindowThread) {
  FakeRecorder recorder("A", 0, 1, "x");
  FakeDisc disc;
  CTesmondApp app(Services());
  std::string log;
  frame_.during = [&](CTesmondApp& a) {
    // Set before any worker starts. From then on it is only read, so a different value in a worker
    // means that the run's state was disturbed.
    a.GetWriteSettings().speed = 8;
    RecordingWindow window;
    // Starts at the full number of workers and not at zero, so the loop below cannot end before
    // the threads have begun.
    std::atomic<int> running{3};
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) {
      workers.emplace_back([&] {
        auto source = a.GetManager().query<zelk::IMessageSource>(zelk::kIdMessageSource);
        for (int i = 0; i < 200; ++i) {
          zelk::Report(source.get(), zelk::Operation::Write, zelk::Phase::Progress, 37);
          source->ReportProgress(zelk::ProgressKind::Writing, i);
          // The reference keeps the disc usable for this pass even if the window thread sets it to
          // null in the meantime.
          zelk::Ref<zelk::ICD> held = a.GetDisc();
          if (a.GetWriteSettings().speed != 8 || a.GetPlaylist()->GetCount() != 0)
            ADD_FAILURE() << "shared state changed under a worker";
          a.GetEventSink()->IsAborted(nullptr, zelk::ProgressKind::Writing);
        }
        --running;
      });
    }
    zelk::Ref<CEngineEventSink> sink = a.GetEventSink();
    // Keeps changing the shared state for as long as a worker is busy. Each pass ends with no
    // recorder, disc or window set and the abort flag off, so the loop can stop after any pass.
    while (running.load() > 0) {
      a.SetRecorder(&recorder);
      a.SetDisc(&disc);
      sink->SetLogWindow(&window);
      sink->SetProgressWindow(&window);
      a.SetDisc(nullptr);
      a.SetRecorder(nullptr);
      // The window is local to this lambda, so the sink must have let go of it before the lambda
      // returns.
      sink->SetLogWindow(nullptr);
      sink->SetProgressWindow(nullptr);
      sink->SetWriteAbort(true);
      sink->SetWriteAbort(false);
    }
    // The threads use locals of this lambda by reference, so they must end before it does. It also
    // means that the log read below holds all their messages.
    for (auto& w : workers)
      w.join();
    a.SetDisc(&disc);  // the run's end gives it back
    log = sink->GetLog();
  };
  app.RunWizard(Params());
  EXPECT_EQ(recorder.refs, 0);
  EXPECT_EQ(disc.refs, 0);
  size_t lines = 0;
  for (size_t pos = log.find("(i)Recording CD\n"); pos != std::string::npos;
       pos = log.find("(i)Recording CD\n", pos + 1))
    ++lines;
  // Three workers report 200 times each. A smaller number would mean that a line was lost or
  // broken up by another thread.
  EXPECT_EQ(lines, 600u);
}

}  // namespace
}  // namespace tesmond
