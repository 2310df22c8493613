// Whole wizard runs without widgets: the wizard's start flow with a test
// language pack and a list of WAV and MP3 files, then the options and status
// pages (fake views answering every question) over the application's state
// and event sink, to a disc written by the real engine on an emulated
// recorder.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/wizard/lang_pack_builder.h"
#include "tests/wizard/pages/wizard_bench.h"
#include "tests/wizard/wizard_fakes.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/lang/language_pack_list.h"
#include "wizard/pages/app_bindings.h"

// Plays the wizard from its options page to the end of a write or a simulation, and checks the
// log, the boxes and what reached the emulated disc. Two tests go through RunWizard, where the
// application gets this function to make its engine manager and the pages live while the fake
// frame runs; the third works on the bench's own state and manager. In each, StartUnit or Start
// comes first so that there is a recorder to enumerate, then ChooseOptions, then RunStatusPage.
extern "C" bool ZELK_CreateManager(int32_t id, void** out);

namespace pages_test {
namespace {

// The test's language: the pages' own texts and some of the engine's.
const tesmond::testkit::LangPackEntry kPackTexts[] = {
    {"CWriteStatusDlg.PartOfWindowTitle", "Brennstatus"},
    {"CWriteStatusDlg.PreparationStarted", "Vorbereitung begonnen"},
    {"CWriteStatusDlg.Normalization", "Normalisierung ist an."},
    {"CWriteStatusDlg.AnalyzationStart", "Titelanalyse beginnt"},
    {"CWriteStatusDlg.AnalyzationCompletedSuccessfully", "Titelanalyse fertig"},
    {"CWriteStatusDlg.PreparationCompletedSuccessfully", "Vorbereitung fertig"},
    {"CWriteStatusDlg.WriteDoneSuccess", "Audio-CD gebrannt!"},
    {"CWriteStatusDlg.SimulationDoneSuccess", "Simulation gelungen. Jetzt brennen?"},
    {"ZELK.ids_write_cd_start", "CD wird gebrannt"},
    {"ZELK.ids_write_cd_writing_track",
     "Titel %02d_TRACK% wird geschrieben (%02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%)"},
    {"ZELK.ids_write_cd_closing_session", "Lead-out wird geschrieben"},
    {"ZELK.ids_write_cd_done", "Brennen beendet"},
};

class WizardSessionThreads : public WizardBench {
 protected:
  WizardSessionThreads() {
    std::filesystem::create_directories(library_ + "/lang");
    tesmond::testkit::LangPackSpec spec;
    spec.strings[2] = "Testisch (Testland)";
    spec.entries.assign(std::begin(kPackTexts), std::end(kPackTexts));
    tesmond::testkit::WriteFileBytes(library_ + "/lang/testisch.lng",
                                     tesmond::testkit::BuildLangPack(spec));
    files_ = {WriteCdWav(folder_ + "/first.wav", 3, 1),
              tesmond::testkit::FixturePath("mixed_formats.mp3"),
              tesmond::testkit::FixturePath("tone_44100_2_vbr.mp3")};
    // These are pointers into the strings of files_, so files_ must not change once this loop has
    // run.
    for (const std::string& f : files_)
      fileTexts_.push_back(f.c_str());
  }
  // Points the language list at a folder the fixture never creates. This runs while folder_ still
  // exists, as the base destructor deletes it afterwards.
  ~WizardSessionThreads() override { tesmond::LanguagePacks().LoadFolder(folder_ + "/none"); }

  // One run of the wizard; `pages` runs while its frame is up.
  void RunWizard(const std::function<void(tesmond::CTesmondApp&)>& pages) {
    tesmond::testkit::FakeFrame frameRunner;
    tesmond::testkit::FakeDialogs dialogs;
    tesmond::testkit::FakeShell shell;
    tesmond::WizardServices services;
    services.createManager = &ZELK_CreateManager;
    services.frame = &frameRunner;
    services.dialogs = &dialogs;
    services.shell = &shell;
    services.libraryFolder = library_;
    services.settingsDirectory = folder_ + "/settings";
    frameRunner.during = [&](tesmond::CTesmondApp& app) {
      tesmond::pages::AppWizardState appState(app);
      tesmond::pages::AppWizardSettings appSettings(app.Settings());
      tesmond::pages::SinkWriteControl control(app.GetEventSink());
      StartPages(appState, appSettings, control);
      pages(app);
      // The presenters were given references to the three adapters above, so they must go before
      // this scope ends. A failed ASSERT inside `pages` returns from that callback only, and this
      // line is still reached.
      StopPages();
    };
    tesmond::CTesmondApp app(services);
    StartFlarexParams params{};
    params.registryKey = "Velmoria\\Test";
    // Matches the name of the pack file the constructor wrote, lang/testisch.lng.
    params.language = "testisch";
    params.fileCount = static_cast<int32_t>(fileTexts_.size());
    params.files = fileTexts_.data();
    params.appName = "Velmoria";
    params.aboutText = "About";
    app.RunWizard(params);
    // The tests' checks sit in the `pages` callback. If the start flow ended before the frame,
    // none of them would run and the test would pass without this count.
    ASSERT_EQ(frameRunner.runs, 1);
  }

  void ExpectWrittenDisc(tesmond::CTesmondApp& app) {
    const auto audio = ChainAudio(*app.GetPluginRegistry(), *app.GetPlaylist());
    ASSERT_EQ(audio.size(), 3u);
    // Entries count from 0 and tracks from 1. The 3-second WAV is 3 * 44100 * 4 = 529200 bytes,
    // which makes 225 blocks of 2352 bytes.
    for (size_t i = 0; i < audio.size(); ++i)
      ExpectTrack(static_cast<int>(i) + 1, audio[i]);
    EXPECT_EQ(unit_->medium().track(4), nullptr);
  }

  std::string library_ = folder_ + "/lib";
  std::vector<std::string> files_;
  std::vector<const char*> fileTexts_;
};

TEST_F(WizardSessionThreads, FilesBecomeADiscTrackAtOnceWithTheStatusInThePacksLanguage) {
  // StartUnit and not Start: the application creates its own manager and sink, so the bench must
  // only supply the recorder.
  StartUnit(emu::DefaultUnit());
  RunWizard([this](tesmond::CTesmondApp& app) {
    ASSERT_EQ(app.GetPlaylist()->GetCount(), 3);
    ChooseOptions(false);
    RunStatusPage();
    EXPECT_EQ(statusView.texts.title, "Velmoria: Brennstatus");
    // Times are minutes, seconds and frames of 1/75 second, so 00:03:56 is about 3.75 seconds.
    EXPECT_TRUE(InOrder(
        statusPage->log().Texts(),
        {"Vorbereitung begonnen", "Normalisierung ist an.", "Titelanalyse beginnt",
         "Titelanalyse fertig", "Vorbereitung fertig", "CD wird gebrannt",
         "Titel 01 wird geschrieben (00:03:00)", "Titel 02 wird geschrieben (00:03:56)",
         "Titel 03 wird geschrieben (00:02:00)", "Lead-out wird geschrieben", "Brennen beendet"}));
    EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Audio-CD gebrannt!"});
    EXPECT_EQ(app.GetEventSink()->GetFirstError(), 0);
    EXPECT_FALSE(app.GetDisc());
    ExpectWrittenDisc(app);
    // Texts such as "Vorbereitung begonnen" hold no colon, so in their lines it has to come from
    // the stamp.
    for (const std::string& line : statusPage->log().lines())
      EXPECT_NE(line.find(':'), std::string::npos) << "stamped: " << line;
  });
}

TEST_F(WizardSessionThreads, ASimulationIsFollowedByTheRealWriteWithoutNewPreparation) {
  StartUnit(emu::DefaultUnit());
  RunWizard([this](tesmond::CTesmondApp& app) {
    ChooseOptions(true);
    // Says yes to this one question, by its exact text in the pack, and no to others.
    statusView.boxes.answer = [](const std::string& q) {
      return q == "Simulation gelungen. Jetzt brennen?";
    };
    // The simulation ends with the tray open; the user pushes it back in.
    statusView.onInsertDisc = [this] { host_.ByHand([this] { unit_->CloseTray(); }); };
    RunStatusPage();
    EXPECT_EQ(
        statusView.boxes.Texts(),
        (std::vector<std::string>{"Simulation gelungen. Jetzt brennen?", "Audio-CD gebrannt!"}));
    EXPECT_EQ(frame.writingPhases, 2);
    EXPECT_EQ(app.GetWriteSettings().simulation, 0);
    const std::vector<std::string> log = statusPage->log().Texts();
    // One analysis but two writes of track 1 show that the second run reused the first one's
    // preparation.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Titelanalyse beginnt"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "Titel 01 wird geschrieben (00:03:00)"), 2);
    ExpectWrittenDisc(app);
  });
}

// A setting keeps the wizard simulating after the question; the disc stays
// blank.
TEST_F(WizardSessionThreads, ASettingCanKeepTheSecondRunASimulation) {
  // No application and no language pack here, so the boxes below are expected in English.
  Start();
  AddFile(WriteCdWav(folder_ + "/first.wav", 3, 1));
  ChooseOptions(true);
  settings.SetInt("Debug", "SimulateAfterWriteCDQuestion", 1);
  int asked = 0;
  // Yes to the first question starts the second run; no to the second ends the session, since
  // another yes would ask for a further run.
  statusView.boxes.answer = [&](const std::string&) { return ++asked == 1; };
  statusView.onInsertDisc = [this] { host_.ByHand([this] { unit_->CloseTray(); }); };
  RunStatusPage();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(frame.writingPhases, 2);
  // The question coming back after the notice shows that the second run was a simulation too.
  EXPECT_TRUE(InOrder(statusView.boxes.Texts(),
                      {"Recording simulation completed successfully. Record the audio CD now?",
                       "Simulation was not disabled due to a setting in the registry. "
                       "Debug\\SimulateAfterWriteCDQuestion",
                       "Recording simulation completed successfully. Record the audio CD now?"}));
  EXPECT_EQ(unit_->medium().track(1), nullptr);
  // Neither run went to the window thread for engine work.
  EXPECT_EQ(sink->Threads().count(ui.id()), 0u);
}

}  // namespace
}  // namespace pages_test
