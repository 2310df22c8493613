// The status log's write settings line names the write speed the unit was
// told, not the one chosen: many classes send 2x for a chosen 1x (their
// speed tables keep the units' own habit), and a user who chose 1x must read
// 2x where that is what the unit writes at. Every model class writes a disc
// at 1x to an emulated unit of its own that offers every factor; where the
// unit models the speed it was told, it must run at the factor named.
#include <string>

#include "tests/devlib/models/model_disc_bench.h"

namespace model_bench {
namespace {

struct SpeedRow {
  const char* className;
  // The factor the class sends when 1x is chosen.
  int sentForSingle;
  // The same for a disc-at-once write, where that differs: the classes the
  // MMC drivers adapt tell the unit their own factor for the cue-sheet write.
  int sentForSingleDiscAtOnce = 0;
};

const SpeedRow kSpeedRows[] = {
    {"Dev_NEC_NR7500A", 2},
    {"Dev_LG8120B", 2},
    {"Dev_TDK_CDRW161040X", 2},
    {"Dev_Samsung_SW408B", 2},
    {"Dev_LiteOn_Ltr_12101B", 2},
    {"Dev_Generic_CRD_BP1400P", 2},
    {"Dev_Waitec_WT3284", 2},
    {"Dev_YAMAHA_CRW2100E", 1, 2},
    {"Dev_Teac_CD_512EB", 1, 2},
    {"Dev_LG8042B", 2},
    {"Dev_Phi_Pca460", 2},
    {"Dev_HP8100", 2},
    {"Dev_Yamaha401", 2},
    {"Dev_YamahaCRW4001", 2},
    {"Dev_MP7040A", 2},
    {"Dev_SonyCRX160E", 2},
    {"Dev_SonyCRX145E", 2},
    {"Dev_SonyCRX140E", 1},
    {"Dev_SonyCRX100", 2},
    {"Dev_Delta", 1},
    {"Dev_MMP3Ver8RW", 1},
    {"Dev_SonyCDU928", 1},
    {"Dev_RicohMP6200A", 2},
    {"Dev_Plasmon", 1},
    {"Dev_IMS521", 1},
    {"Dev_IMS522", 1},
    {"Dev_HP6020", 1},
    {"Dev_HP4020", 1},
    {"Dev_RicohRO1420", 1},
    {"Dev_Panasonic", 1},
    {"Dev_Yamaha100", 1},
    {"Dev_JVC2010", 1},
    {"Dev_JVC2020", 1},
    {"Dev_JVC2042", 1},
    {"Dev_TEAC", 1},
    {"Dev_TEAC55S", 1},
    {"Dev_TEAC56S", 1},
    {"Dev_Generic_CRD_BP4", 2},
    {"Dev_Toshiba_SDR1002", 1},
    {"Dev_Plextor_PX_W1210S", 2},
    {"Dev_JVC2082", 1},
    {"Dev_SanyoR800", 2},
    {"Dev_HP9200", 1},
    {"Dev_Panasonic7585", 1},
    {"Dev_Panasonic7582", 1},
    {"Dev_Phi_PRW1208", 2},
    {"Dev_Cyber_CW018", 2},
    {"Dev_Waitec_Shuttle", 2},
    {"Dev_IDE_4x4x32", 2},
    {"Dev_Phi_PRW404", 2},
    {"Dev_Philips3600", 2},
    {"Dev_HP3200", 1},
    {"Dev_Mitsumi4804USB", 2},
    {"Dev_Mitsumi4801", 2},
    {"Dev_Mitsumi4802", 2},
    {"Dev_SonyCDU920", 1},
    {"Dev_SonyCDU926", 1},
    {"Dev_Sony948S", 1},
    {"Dev_Yamaha400", 2},
    {"Dev_YamahaCDR200", 2},
    {"Dev_YamahaCRW4260", 2},
    {"Dev_Yamaha4416", 2},
    {"Dev_RicohMP6200", 2},
    {"Dev_Plextor8220", 2},
    {"Dev_Plextor412", 2},
    {"Dev_Panasonic7502", 2},
};

// The client as the wizard's status log and velmoria-burn show the write:
// the text of the write settings report.
class SettingsLine final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  explicit SettingsLine(zelk::IManager* manager) : manager_(manager) {}
  bool OnMessage(zelk::IRecorder*, zelk::Operation, zelk::Phase, int32_t code,
                 zelk::IValueBag* params) override {
    if (code == zelk::kMsgWriteSettings) {
      zelk::Ref<zelk::IString> text = zelk::adopt(manager_->FormatMessageText(code, params));
      std::lock_guard lock(mutex_);
      lines_.push_back(text ? text->GetText() : "");
    }
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return false; }
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  zelk::IManager* manager_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class SpeedNamedBench : public ModelDiscBench {
 protected:
  // Writes the three tracks at `chosen` on a unit of the class's own that
  // offers 1 2 4 8 16, and checks that the log and the unit both see `sent`.
  void WriteAndExpect(const char* className, Mode mode, uint32_t chosen, int sent) {
    emu::UnitConfig config = emu::DefaultUnit();
    ASSERT_TRUE(emu::ApplyProfile(className, config));
    config.writeSpeeds = {1, 2, 4, 8, 16};
    ASSERT_NO_FATAL_FAILURE(Start(config));
    const int unitBefore = unit_->pages().writeKbps();
    ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
    zelk::Ref<SettingsLine> client = zelk::adopt(new SettingsLine(manager.get()));
    manager->SetEventSink(client.get(), nullptr);
    ASSERT_TRUE(Write(SettingsFor(mode, chosen)));
    manager->SetEventSink(nullptr, nullptr);

    // A class that tells the unit another factor while it prepares a
    // disc-at-once session has the line again, naming that one.
    const std::vector<std::string> lines = client->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), 2u);
    const std::string named = "Speed:" + std::to_string(sent) + "x ";
    EXPECT_TRUE(lines.back().starts_with("WriteCD: " + named)) << lines.back();
    // Units that model the speed they are told run at the factor named while
    // the audio goes out: the SET CD SPEED last sent before each run of audio
    // blocks. What is sent after the last run (the disc is read back then)
    // moves no audio.
    int toldKbps = 0;
    int runs = 0;
    for (const std::string& line : unit_->log().lines()) {
      if (line.starts_with("BB ") && line.size() > 17) {
        toldKbps = std::stoi(line.substr(12, 2) + line.substr(15, 2), nullptr, 16);
      } else if (line.find(" run first ") == 2 && toldKbps != 0) {
        ++runs;
        EXPECT_EQ((toldKbps + 88) / 176, sent) << line;
      }
    }
    const int unitAfter = unit_->pages().writeKbps();
    if (runs == 0 && unitAfter != unitBefore) {
      EXPECT_EQ(unitAfter, sent * 176);
    }
  }
};

class SpeedNamedInTheLog : public SpeedNamedBench,
                           public ::testing::WithParamInterface<SpeedRow> {};

TEST_P(SpeedNamedInTheLog, SingleSpeedIsNamedAsTheFactorSent) {
  WriteAndExpect(GetParam().className, Mode::TrackAtOnce, 1, GetParam().sentForSingle);
}

// The cue-sheet classes set the speed again before a disc-at-once write;
// it is the speed chosen, mapped as for a track-at-once write.
struct DiscAtOnceRow {
  SpeedRow row;
  uint32_t chosen;
};

class DiscAtOnceSpeedNamed : public SpeedNamedBench,
                             public ::testing::WithParamInterface<DiscAtOnceRow> {};

TEST_P(DiscAtOnceSpeedNamed, TheChosenSpeedIsTheSpeedOfTheCueSheetWrite) {
  const DiscAtOnceRow& p = GetParam();
  const int single =
      p.row.sentForSingleDiscAtOnce != 0 ? p.row.sentForSingleDiscAtOnce : p.row.sentForSingle;
  WriteAndExpect(p.row.className, Mode::DiscAtOnce, p.chosen,
                 p.chosen == 1 ? single : static_cast<int>(p.chosen));
}

// The first rows are the ATAPI cue-sheet family.
constexpr size_t kCueSheetClasses = 19;

std::vector<DiscAtOnceRow> DiscAtOnceRows() {
  std::vector<DiscAtOnceRow> rows;
  for (size_t i = 0; i < kCueSheetClasses; ++i)
    for (const uint32_t chosen : {1u, 2u, 8u})
      rows.push_back({kSpeedRows[i], chosen});
  return rows;
}

INSTANTIATE_TEST_SUITE_P(CueSheetClasses, DiscAtOnceSpeedNamed,
                         ::testing::ValuesIn(DiscAtOnceRows()),
                         [](const ::testing::TestParamInfo<DiscAtOnceRow>& info) {
                           return std::string(info.param.row.className) + "_" +
                                  std::to_string(info.param.chosen) + "x";
                         });

INSTANTIATE_TEST_SUITE_P(Classes, SpeedNamedInTheLog, ::testing::ValuesIn(kSpeedRows),
                         [](const ::testing::TestParamInfo<SpeedRow>& info) {
                           return std::string(info.param.className);
                         });

}  // namespace
}  // namespace model_bench
