// What the unit's faults do to the JVC and TEAC recorders, through the
// whole engine and operation by operation: every refusal is reported, every
// wait ends, the chosen speed stays, a refused simulation writes nothing, and
// the emulated unit refuses what such a unit would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/devlib/models/model_list.h"
#include "tests/devlib/models/jvc_teac_rows.h"
#include "tests/devlib/models/model_command_bench.h"
#include "tests/devlib/models/model_fault_bench.h"

namespace model_bench {
namespace {

class JvcTeacFamilyFaults : public ModelFaultBench {
 public:
  bool WriteAt(Mode mode, uint32_t speed) { return Write(SettingsFor(mode, speed)); }
  const std::vector<std::string>& Lines() { return unit_->log().lines(); }
};

// The 40th block write is answered "long write in progress" twice: the
// class sends the same run again, and every block reaches the disc once.
TEST_P(JvcTeacFamilyFaults, LongWriteInProgressLosesNoBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 2A #40 long_write times 2"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

// A unit attention on the first mode list: the list goes again and the
// disc is written as planned.
TEST_P(JvcTeacFamilyFaults, UnitAttentionOnModeSelectIsSentAgain) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 15 #1 unit_attention 29"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

// The unit refuses the mode list that asks for a test write: the
// simulation fails before any block is sent, and the disc stays blank.
TEST_P(JvcTeacFamilyFaults, RefusedTestWriteFailsBeforeAnyBlock) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 15 check 5/26/00 times 1000"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::Simulation)));
  EXPECT_FALSE(AnySent({"2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// A unit that cannot run a test write refuses the test-write page: the
// simulation fails before any block is sent.
TEST_P(JvcTeacFamilyFaults, UnitWithoutSimulationIsNeverWrittenForReal) {
  if (GetParam().driver == 39)
    GTEST_SKIP() << "its test write is the page-05 units'";
  ModelRow row = GetParam();
  row.unit = [](emu::UnitConfig& u) { u.simulates = false; };
  ASSERT_NO_FATAL_FAILURE(StartRowWith(row, {}));
  for (const Mode mode : {Mode::Simulation, Mode::DiscAtOnceSimulation})
    EXPECT_FALSE(Write(SettingsFor(mode)));
  EXPECT_FALSE(AnySent({"2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// Whether the class writes by cue sheet and page 05 (the TEAC CD-R56S).
bool WritesByPage05(const ModelRow& row) {
  return row.driver == 39;
}

// The table of contents is refused when the session is closed (the tenth C2
// after three tracks of three areas; the close itself where the unit makes
// the table): the session is not closed over it, and the write fails.
TEST_P(JvcTeacFamilyFaults, RefusedTableFailsTheTrackAtOnceWrite) {
  const bool page05 = WritesByPage05(GetParam());
  ASSERT_NO_FATAL_FAILURE(
      StartWith({page05 ? "op 5B check 5/26/00 times 5" : "op C2 #10 check 5/26/00"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::TrackAtOnce)));
  EXPECT_FALSE(AnySent({"E3"}));
  EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
}

// Disc-at-once sends its table after the areas (two a track, and the
// post-gap's where the class writes one), or its cue sheet: refused, no
// block is written.
TEST_P(JvcTeacFamilyFaults, RefusedTableFailsTheDiscAtOnceWrite) {
  const int table = 3 * 2 + (GetParam().postGap != 0 ? 1 : 0) + 1;
  ASSERT_NO_FATAL_FAILURE(StartWith({WritesByPage05(GetParam())
                                         ? std::string("op 5D check 5/26/00")
                                         : "op C2 #" + std::to_string(table) + " check 5/26/00"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnce)));
  EXPECT_FALSE(AnySent({"2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// The speed code of a mode list as the class sends it.
std::optional<uint8_t> ListSpeed(const std::vector<uint8_t>& list) {
  if (list.size() == 96)
    return list[94];
  for (size_t at = 12; at + 2 < list.size(); at += 2u + list[at + 1]) {
    if ((list[at] & 0x3F) == 0x31)
      return list[at + 2];
  }
  return std::nullopt;
}

// The fastest speed of each class's list is the speed of every mode list
// from the write's first on (the write check before it hands the unit its
// own speed back).
void ExpectChosenSpeedKept(JvcTeacFamilyFaults& bench, const ModelRow& row, Mode mode) {
  // Double speed is code 1 on the JVC units, quadruple code 2 on the TEAC
  // units but for the CD-R55S, which is asked for its fastest.
  const bool teac = std::string(row.className).starts_with("Dev_TEAC");
  const uint8_t code = !teac ? 1 : row.driver == 30 ? 0xFF : 2;
  ASSERT_TRUE(bench.WriteAt(mode, teac ? 4 : 2));
  int lists = 0;
  for (const writer_bench::Sent& s : writer_bench::Parse(bench.Lines())) {
    if (!s.command.starts_with("15 10"))
      continue;
    const auto speed = ListSpeed(s.data);
    if (!speed || (lists == 0 && *speed != code))
      continue;
    ++lists;
    EXPECT_EQ(*speed, code) << s.command;
  }
  EXPECT_GE(lists, 2);
}

TEST_P(JvcTeacFamilyFaults, TheChosenSpeedIsEveryTracksSpeed) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ExpectChosenSpeedKept(*this, GetParam(), Mode::TrackAtOnce);
  ExpectDiscAsPlanned(Mode::TrackAtOnce, GetParam());
}

TEST_P(JvcTeacFamilyFaults, TheChosenSpeedIsTheDiscAtOnceSpeed) {
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ExpectChosenSpeedKept(*this, GetParam(), Mode::DiscAtOnce);
  ExpectDiscAsPlanned(Mode::DiscAtOnce, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Classes, JvcTeacFamilyFaults, ::testing::ValuesIn(kJvcTeacRows), RowName);

}  // namespace
}  // namespace model_bench

namespace writer_bench {
namespace {

// Two tracks of 10 and 20 blocks, the second behind a pregap of 150.
CwLayout ShortTwoTracks() {
  CwLayout layout;
  layout.trackCount = 2;
  layout.discType = 1;
  layout.tracks[0] = CwTrackEntry(1, kModeAudio, Msf::OfFrames(0), 10, 0);
  layout.tracks[1] = CwTrackEntry(2, kModeAudio, Msf::OfFrames(160), 20, 150);
  return layout;
}

class JvcTeacOperationFaults : public ModelCommandBench {
 protected:
  JvcTeacRecorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    auto& device = dynamic_cast<JvcTeacRecorder&>(OpenModel(className, faults));
    EXPECT_EQ(device.SetConfig(Config(kSpeedDouble, false), 0), kStatusOk);
    Take();
    return device;
  }

  void AddFault(const char* text) {
    std::string error;
    const auto rule = emu::ParseFaultRule(text, &error);
    ASSERT_TRUE(rule) << text << ": " << error;
    unit_->faults().Add(*rule);
  }

  bool AnySent(const std::vector<Sent>& sent, const std::string& opcode) {
    for (const Sent& s : sent) {
      if (s.command.starts_with(opcode + " "))
        return true;
    }
    return false;
  }

  // The session's program area as silence, up to the end of the audio.
  static void WriteProgram(JvcTeacRecorder& device, int32_t end) {
    std::memset(device.TransferBuffer(), 0, 20 * 2352);
    for (int32_t lba = 0; lba < end; lba += 20)
      ASSERT_EQ(device.Write_1(static_cast<uint32_t>(lba), 20, 0, 2352), kStatusOk);
  }
};

// An area the unit refuses ends the track before its sub-code, its table
// entry or any block.
TEST_F(JvcTeacOperationFaults, RefusedLimitsEndTheTrack) {
  JvcTeacRecorder& device = Open("Dev_JVC2010");
  AddFault("op B3 #1 check 5/21/00");
  EXPECT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusFailed);
  const auto sent = Take();
  EXPECT_FALSE(AnySent(sent, "C2"));
  EXPECT_FALSE(AnySent(sent, "2A"));
}

// A tray that does not close is a failed load, for either load body.
TEST_F(JvcTeacOperationFaults, RefusedLoadIsReported) {
  JvcTeacRecorder& device = Open("Dev_JVC2010", {"op E7 check 2/3A/00 times 5"});
  EXPECT_EQ(device.Load(), kStatusFailed);
}

TEST_F(JvcTeacOperationFaults, RefusedStartStopLoadIsReported) {
  JvcTeacRecorder& device = Open("Dev_JVC2020", {"op 1B check 2/3A/00 times 5"});
  EXPECT_EQ(device.Load(), kStatusFailed);
}

// A post-gap block the unit does not take fails the end of the session; it
// is not flushed and closed as if the disc were complete.
TEST_F(JvcTeacOperationFaults, RefusedPostGapFailsTheEnd) {
  JvcTeacRecorder& device = Open("Dev_TEAC");
  CwLayout layout = ShortTwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  ASSERT_NO_FATAL_FAILURE(WriteProgram(device, 180));
  AddFault("op 2A check 3/0C/00");
  Take();
  EXPECT_FALSE(device.EndDAO(layout));
  EXPECT_FALSE(AnySent(Take(), "E1"));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// The unit never becomes ready after the post-gap: EndDAO gives up after
// its bound instead of asking for ever.
TEST_F(JvcTeacOperationFaults, EndOfDiscAtOnceWaitsBounded) {
  JvcTeacRecorder& device = Open("Dev_JVC2042");
  CwLayout layout = ShortTwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  ASSERT_NO_FATAL_FAILURE(WriteProgram(device, 180));
  AddFault("op 00 becoming_ready 36000000");
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(device.EndDAO(layout));
  const uint64_t waited = clock_.NowMs() - before;
  EXPECT_GE(waited, uint64_t{kJvcTeacReadyMinutes} * 60 * 1000);
  EXPECT_LT(waited, uint64_t{kJvcTeacReadyMinutes + 1} * 60 * 1000);
  EXPECT_FALSE(AnySent(Take(), "E1"));
}

// The same for the wait after closing a session of a data track's kind.
TEST_F(JvcTeacOperationFaults, FixationWaitsBounded) {
  JvcTeacRecorder& device = Open("Dev_TEAC");
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  AddFault("op 00 becoming_ready 36000000");
  const uint64_t before = clock_.NowMs();
  EXPECT_EQ(device.Fixation(1, 1, 0, 1), kStatusFailed);
  EXPECT_LT(clock_.NowMs() - before, uint64_t{kJvcTeacReadyMinutes + 1} * 60 * 1000);
  EXPECT_NE(device.GetErrorText().find("not ready"), std::string::npos) << device.GetErrorText();
}

struct CloseCase {
  const char* name;
  const char* fault;
  uint16_t status;
};

class JvcTeacClose : public JvcTeacOperationFaults,
                     public ::testing::WithParamInterface<CloseCase> {};

// The unit may end closing the session with a CHECK CONDITION that says no
// error; a close the unit never answered (it went away) is a failure.
TEST_P(JvcTeacClose, OnlyTheUnitsNoErrorClosesTheSession) {
  JvcTeacRecorder& device = Open("Dev_TEAC", {GetParam().fault});
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  EXPECT_EQ(device.Fixation(4, 15, 0, 1), GetParam().status);
}

const CloseCase kCloseCases[] = {
    {"NoError", "op E3 check 0/00/00", kStatusOk},
    {"MediumError", "op E3 check 3/00/00", kStatusFailed},
    {"UnitGone", "op E3 vanish", kStatusFailed},
};

INSTANTIATE_TEST_SUITE_P(Answers, JvcTeacClose, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each object keeps its own table, counter and addresses: a second object
// of the class, reset, leaves the write in progress on the first alone.
TEST_F(JvcTeacOperationFaults, StateIsPerObject) {
  JvcTeacRecorder& first = Open("Dev_TEAC55S");
  ASSERT_EQ(first.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::unique_ptr<ScsiDevice> made;
  for (const ModelEntry& model : Models()) {
    if (model.className == "Dev_TEAC55S")
      made = model.create(aspi_);
  }
  ASSERT_TRUE(made);
  auto& second = dynamic_cast<JvcTeacRecorder&>(*made);
  EXPECT_EQ(second.TrackCounter(), 0);
  EXPECT_EQ(second.ResetWriteState(), kStatusOk);
  EXPECT_EQ(first.TrackCounter(), 1);
  EXPECT_EQ(first.NextTrackAddress(), 154);
  EXPECT_EQ(first.TocTable()[3 + 1], 0x01);
  Take();
  EXPECT_EQ(first.FirstWriteAdress(0, 0, 0, 0), 0);
  EXPECT_TRUE(Take().empty()) << "answered from the object's own memory";
}

struct ReadCase {
  const char* fault;
  bool succeeds;
};

class JvcTeacReadFaults : public JvcTeacOperationFaults,
                          public ::testing::WithParamInterface<ReadCase> {};

// A recovered error is the data all the same, and so is the vendor code D7h
// with no error; with a medium error the data did not come.
TEST_P(JvcTeacReadFaults, ReadCddaCountsOnlyRecoveredAnswers) {
  JvcTeacRecorder& device = Open("Dev_JVC2010", {GetParam().fault});
  EXPECT_EQ(device.ReadCDDA(0, 1, 0) == kStatusOk, GetParam().succeeds);
}

const ReadCase kReadCases[] = {
    {"op D8 check 1/17/00", true},
    {"op D8 check 0/D7/00", true},
    {"op D8 check 3/D7/00", false},
    {"op D8 check 3/11/00", false},
};

// Named after the sense the unit answers: "1_17_00" for "op D8 check 1/17/00".
INSTANTIATE_TEST_SUITE_P(Senses, JvcTeacReadFaults, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           std::string sense = std::string(info.param.fault).substr(12);
                           std::replace(sense.begin(), sense.end(), '/', '_');
                           return "Sense" + sense;
                         });

// The emulated unit refuses what such a unit refuses, and says why: a write
// outside the announced areas, a post-gap over the audio's last blocks, a
// table of contents that disagrees with the disc, a close without a table.
class JvcTeacUnitRules : public JvcTeacOperationFaults {
 protected:
  void SetUp() override { expectViolations_ = true; }

  std::string LastViolation() const {
    return unit_->violations().empty() ? std::string() : unit_->violations().back().what;
  }
};

TEST_F(JvcTeacUnitRules, WritesOnlyInsideAnnouncedAreasInOrder) {
  JvcTeacRecorder& device = Open("Dev_JVC2010");
  std::memset(device.TransferBuffer(), 0, 5 * 2352);
  EXPECT_NE(device.Write_1(0, 1, 0, 2352), kStatusOk) << "no area announced";
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  EXPECT_NE(device.Write_1(2, 3, 0, 2352), kStatusOk) << "past the areas";
  EXPECT_NE(LastViolation().find("areas end at 4"), std::string::npos) << LastViolation();
  EXPECT_NE(device.Write_1(1, 1, 0, 2352), kStatusOk) << "a block skipped";
  EXPECT_EQ(unit_->violations().size(), 3u);
}

TEST_F(JvcTeacUnitRules, RefusesAPostGapOverTheAudio) {
  JvcTeacRecorder& device = Open("Dev_JVC2010");
  CwLayout layout = ShortTwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  ASSERT_NO_FATAL_FAILURE(WriteProgram(device, 180));
  // Where the last track's start read as an address plus its length puts
  // the post-gap: over the last 150 blocks of audio.
  EXPECT_NE(device.Write_1(30, 5, 0, 2352), kStatusOk);
  EXPECT_NE(LastViolation().find("next block is 180"), std::string::npos) << LastViolation();
}

TEST_F(JvcTeacUnitRules, RefusesATableThatDisagreesAndACloseWithoutOne) {
  JvcTeacRecorder& device = Open("Dev_TEAC");
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  // Track 1 at 00:02:01 instead of 00:02:00.
  const uint8_t table[23] = {0, 0,    0,    0x01, 0x01, 0x00, 0x02, 0x01, 0x01, 0xA0, 0x01, 0,
                             0, 0x01, 0xA1, 0x01, 0,    0,    0x01, 0xA2, 0x00, 0x02, 0x04};
  std::memcpy(device.TransferBuffer(), table, sizeof table);
  const uint8_t send[10] = {0xC2, 0, 0, 0, 0, 0, 0, 0, 23, 0};
  EXPECT_NE(device.ExecCmd(send, sizeof table, kDataOut), kStatusOk);
  EXPECT_NE(LastViolation().find("entry 1"), std::string::npos) << LastViolation();
  const uint8_t close[12] = {0xE3, 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(device.ExecCmd(close, 0, kNoData), kStatusOk);
  EXPECT_NE(LastViolation().find("without a table"), std::string::npos) << LastViolation();
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

}  // namespace
}  // namespace writer_bench
