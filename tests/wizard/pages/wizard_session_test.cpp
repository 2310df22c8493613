// Whole wizard runs without widgets: WAV and MP3 files through the options
// and status pages to a disc written by the real engine on an emulated
// recorder, with a language pack selected.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/wizard/lang_pack_builder.h"
#include "tests/wizard/pages/wizard_bench.h"
#include "wizard/lang/language_pack_list.h"

namespace pages_test {
namespace {

// A pack of the test's own language for the status page's texts.
const tesmond::testkit::LangPackEntry kPackTexts[] = {
    {"CWriteStatusDlg.PartOfWindowTitle", "Brennstatus"},
    {"CWriteStatusDlg.PreparationStarted", "Vorbereitung begonnen"},
    {"CWriteStatusDlg.Normalization", "Normalisierung ist an."},
    {"CWriteStatusDlg.AnalyzationStart", "Titelanalyse beginnt"},
    {"CWriteStatusDlg.AnalyzationCompletedSuccessfully", "Titelanalyse fertig"},
    {"CWriteStatusDlg.PreparationCompletedSuccessfully", "Vorbereitung fertig"},
    {"CWriteStatusDlg.WriteDoneSuccess", "Audio-CD gebrannt!"},
    {"CWriteStatusDlg.SimulationDoneSuccess", "Simulation gelungen. Jetzt brennen?"},
};

class WizardSessionThreads : public WizardBench {
 protected:
  WizardSessionThreads() {
    const std::string lang = folder_ + "/lang/";
    std::filesystem::create_directories(lang);
    tesmond::testkit::LangPackSpec spec;
    spec.strings[2] = "Testisch (Testland)";
    spec.entries.assign(std::begin(kPackTexts), std::end(kPackTexts));
    tesmond::testkit::WriteFileBytes(lang + "testisch.lng", tesmond::testkit::BuildLangPack(spec));
    tesmond::LanguagePacks().LoadFolder(lang);
    selected_ =
        tesmond::LanguagePacks().SetCurrent(tesmond::LanguagePacks().FindLanguage("testisch"));
  }
  ~WizardSessionThreads() override { tesmond::LanguagePacks().LoadFolder(folder_ + "/none/"); }

  void AddFiles() {
    AddFile(WriteCdWav(folder_ + "/first.wav", 3, 1));
    AddFile(tesmond::testkit::FixturePath("mixed_formats.mp3"));
    AddFile(tesmond::testkit::FixturePath("tone_44100_2_vbr.mp3"));
  }
  void ExpectWrittenDisc() {
    const auto audio = ExpectedAudio();
    ASSERT_EQ(audio.size(), 3u);
    for (size_t i = 0; i < audio.size(); ++i)
      ExpectTrack(static_cast<int>(i) + 1, audio[i]);
    EXPECT_EQ(unit_->medium().track(4), nullptr);
  }
  void ExpectNoEngineWorkOnTheWindowThread() { EXPECT_EQ(sink->Threads().count(ui.id()), 0u); }

  bool selected_ = false;
};

TEST_F(WizardSessionThreads, FilesBecomeADiscTrackAtOnceWithTheStatusInThePacksLanguage) {
  ASSERT_TRUE(selected_);
  Start();
  AddFiles();
  ChooseOptions(false);
  EXPECT_EQ(state.settings.dao, 0);
  RunStatusPage();
  EXPECT_EQ(statusView.texts.title, "Velmoria: Brennstatus");
  EXPECT_TRUE(InOrder(statusPage->log().Texts(),
                      {"Vorbereitung begonnen", "Normalisierung ist an.", "Titelanalyse beginnt",
                       "Titelanalyse fertig", "Vorbereitung fertig"}));
  EXPECT_EQ(statusView.boxes.Texts(), std::vector<std::string>{"Audio-CD gebrannt!"});
  ExpectWrittenDisc();
  ExpectNoEngineWorkOnTheWindowThread();
  for (const std::string& line : statusPage->log().lines())
    EXPECT_NE(line.find(':'), std::string::npos) << "stamped: " << line;
}

TEST_F(WizardSessionThreads, ASimulationIsFollowedByTheRealWriteWithoutNewPreparation) {
  ASSERT_TRUE(selected_);
  Start();
  AddFiles();
  ChooseOptions(true);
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
  EXPECT_EQ(state.settings.simulation, 0);
  const std::vector<std::string> log = statusPage->log().Texts();
  EXPECT_EQ(std::count(log.begin(), log.end(), "Titelanalyse beginnt"), 1);
  ExpectWrittenDisc();
  ExpectNoEngineWorkOnTheWindowThread();
}

// A setting keeps the wizard simulating after the question; the disc stays
// blank.
TEST_F(WizardSessionThreads, ASettingCanKeepTheSecondRunASimulation) {
  Start();
  AddFiles();
  ChooseOptions(true);
  settings.SetInt("Debug", "SimulateAfterWriteCDQuestion", 1);
  int asked = 0;
  statusView.boxes.answer = [&](const std::string&) { return ++asked == 1; };
  statusView.onInsertDisc = [this] { host_.ByHand([this] { unit_->CloseTray(); }); };
  RunStatusPage();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(frame.writingPhases, 2);
  EXPECT_NE(std::find(statusView.boxes.Texts().begin(), statusView.boxes.Texts().end(),
                      "Simulation was not disabled due to a setting in the registry. "
                      "Debug\\SimulateAfterWriteCDQuestion"),
            statusView.boxes.Texts().end());
  EXPECT_EQ(unit_->medium().track(1), nullptr);
}

}  // namespace
}  // namespace pages_test
