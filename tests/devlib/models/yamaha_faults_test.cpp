// What the Yamaha, Plextor and Panasonic 7502 recorders do where their units
// fail or dawdle, through the whole engine and body by body: the speed the
// user chose stays the speed of every track, a refused test write fails
// before any block, failures of flush, close, disc-at-once end and pregap
// writes are returned, every wait ends within its bound on the fake clock,
// a disc-at-once object keeps its own test-write state, and an index 0
// always lies before its index 1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/devlib/models/model_command_bench.h"
#include "tests/devlib/models/model_fault_bench.h"
#include "tests/devlib/models/yamaha_rows.h"

namespace model_bench {
namespace {

class YamahaFamilyFaults : public ModelFaultBench {
 protected:
  // Every SET CD SPEED from the write's own first on asks for `line`. (The
  // write check before it hands the unit its own speed back.)
  void ExpectEverySpeed(const std::string& line) { EXPECT_GE(ExpectEverySpeedFrom(line, line), 2); }
};

// The fifth block write of the tracks is answered "long write in progress":
// the unit has not taken the run, the class sends it again, and the disc is
// written as planned.
TEST_P(YamahaFamilyFaults, LongWriteOfTrackBlocksIsSentAgain) {
  const ModelRow& row = GetParam();
  const std::string name = row.className;
  const char* opcode =
      name == "Dev_Plextor8220" || name == "Dev_Plextor412" || name == "Dev_Panasonic7502" ? "2A"
                                                                                           : "AA";
  ASSERT_NO_FATAL_FAILURE(StartWith({"op " + std::string(opcode) + " #5 long_write times 2"}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  if (row.settleMs != 0)
    clock_.SleepMs(row.settleMs);
  ExpectDiscAsPlanned(Mode::TrackAtOnce, row);
}

// A speed the user chose is the speed of every track and of the disc-at-once
// session; the configuration never falls back to the 4x the unit started
// with, and 99 asks for the unit's fastest each time.
TEST_P(YamahaFamilyFaults, TheChosenSpeedIsEveryTracksSpeed) {
  const ModelRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce, 2)));
  ExpectEverySpeed("BB 00 01 62 01 62");
  ExpectDiscAsPlanned(Mode::TrackAtOnce, row);
}

TEST_P(YamahaFamilyFaults, TheFastestSpeedIsEveryTracksSpeedDiscAtOnce) {
  const ModelRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWith({}));
  ASSERT_TRUE(Write(SettingsFor(Mode::DiscAtOnce, 99)));
  ExpectEverySpeed("BB 00 FF FF FF FF");
  if (row.settleMs != 0)
    clock_.SleepMs(row.settleMs);
  ExpectDiscAsPlanned(Mode::DiscAtOnce, row);
}

// The unit refuses every page that asks for a test write: the simulation
// fails before any block is sent, and the disc stays blank.
TEST_P(YamahaFamilyFaults, RefusedTestWriteFailsBeforeAnyBlock) {
  ASSERT_NO_FATAL_FAILURE(
      StartWith({"op 15 check 5/26/00 times 1000", "op 55 check 5/26/00 times 1000"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::Simulation)));
  EXPECT_FALSE(AnySent({"AA", "2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

TEST_P(YamahaFamilyFaults, RefusedTestWriteFailsDiscAtOnceBeforeAnyBlock) {
  ASSERT_NO_FATAL_FAILURE(
      StartWith({"op 15 check 5/26/00 times 1000", "op 55 check 5/26/00 times 1000"}));
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnceSimulation)));
  EXPECT_FALSE(AnySent({"AA", "2A"}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// The unit never becomes ready once it is asked to close the session: the
// write fails within its bounds instead of waiting for ever.
TEST_P(YamahaFamilyFaults, UnitNeverReadyAtTheCloseFailsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(StartWith({"op 5B becoming_ready 36000000"}));
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(Write(SettingsFor(Mode::TrackAtOnce)));
  EXPECT_LT(clock_.NowMs() - before, uint64_t{60} * 60 * 1000);
  EXPECT_NE(unit_->medium().status(), emu::DiscStatus::Complete);
}

INSTANTIATE_TEST_SUITE_P(Classes, YamahaFamilyFaults, ::testing::ValuesIn(kYamahaRows), RowName);

class YamahaSelfClosing : public ModelDiscBench {};

// A Yamaha 4416 whose unit stays busy for an hour after the last track
// fails the write after its bounded wait for the disc information.
TEST_F(YamahaSelfClosing, UnitThatNeverFinishesFailsTheWrite) {
  ModelRow row = kYamahaRows[3];
  ASSERT_EQ(std::string(row.className), "Dev_Yamaha4416");
  row.unit = [](emu::UnitConfig& u) { u.selfFixationSeconds = 3600; };
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(Write(SettingsFor(Mode::DiscAtOnce)));
  EXPECT_LT(clock_.NowMs() - before, uint64_t{60} * 60 * 1000);
}

}  // namespace
}  // namespace model_bench

namespace writer_bench {
namespace {

// Two audio tracks, the second behind a pregap of `secondPregap` frames.
CwLayout TwoTracks(long secondPregap) {
  CwLayout layout;
  layout.trackCount = 2;
  layout.discType = 1;
  layout.tracks[0] = CwTrackEntry(1, kModeAudio, Msf::OfFrames(0), 1000, 0);
  layout.tracks[1] =
      CwTrackEntry(2, kModeAudio, Msf::OfFrames(1000 + secondPregap), 2000, secondPregap);
  return layout;
}

class YamahaBodyFaults : public ModelCommandBench {
 protected:
  ScsiCueRecorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<ScsiCueRecorder&>(OpenModel(className, faults));
  }
  static CwConfig Cfg(bool testWrite) {
    CwConfig config = Config(kSpeedDouble, testWrite);
    config.pauseSeconds = 2;
    return config;
  }
};

struct FailureCase {
  const char* className;
  const char* fault;
  const char* operation;
};

class YamahaReturnedFailures : public YamahaBodyFaults,
                               public ::testing::WithParamInterface<FailureCase> {};

// A command that fails is the operation's failure: flushes, closes,
// disc-at-once ends and the pregap writes of a preparation report it.
TEST_P(YamahaReturnedFailures, TheOperationFails) {
  const FailureCase& c = GetParam();
  ScsiCueRecorder& device = Open(c.className, {c.fault});
  const std::string operation = c.operation;
  CwLayout layout = TwoTracks(150);
  if (operation == "Flush") {
    EXPECT_NE(device.Flush(1, 1, 1, 0, 4, 1), kStatusOk);
  } else if (operation == "Fixation") {
    EXPECT_NE(device.Fixation(4, 15, 0, 1), kStatusOk);
  } else if (operation == "PrepareDAO") {
    EXPECT_FALSE(device.PrepareDAO(layout, 0));
  } else if (operation == "EndDAO") {
    EXPECT_FALSE(device.EndDAO(layout));
  } else {
    FAIL() << operation;
  }
  EXPECT_NE(device.GetErrorText(), "");
}

const FailureCase kFailureCases[] = {
    {"Dev_Yamaha400", "op 35 check 3/0C/00", "Flush"},
    {"Dev_Plextor8220", "op 35 check 3/0C/00", "Flush"},
    {"Dev_Panasonic7502", "op 35 check 3/0C/00", "Flush"},
    {"Dev_Plextor412", "op 5B check 3/0C/00", "Fixation"},
    {"Dev_Panasonic7502", "op 5B check 3/0C/00", "Fixation"},
    // The WRITE without data that has the unit make the first pregap.
    {"Dev_Yamaha400", "op AA check 5/24/00", "PrepareDAO"},
    {"Dev_Yamaha4416", "op AA check 5/24/00", "PrepareDAO"},
    // The third of the host's first-pregap writes.
    {"Dev_Plextor412", "op 2A #3 check 3/0C/00", "PrepareDAO"},
    {"Dev_Plextor8220", "op 35 check 3/0C/00", "EndDAO"},
    {"Dev_Panasonic7502", "op 35 check 3/0C/00", "EndDAO"},
    {"Dev_YamahaCRW4260", "op AA check 3/0C/00", "EndDAO"},
    {"Dev_RicohMP6200", "op 35 check 3/0C/00", "EndDAO"},
};

INSTANTIATE_TEST_SUITE_P(Bodies, YamahaReturnedFailures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& info) {
                           return std::string(info.param.className) + "_" + info.param.operation;
                         });

struct LongWriteCase {
  const char* className;
  const char* fault;
};

class YamahaOwnWrites : public YamahaBodyFaults,
                        public ::testing::WithParamInterface<LongWriteCase> {};

// The blocks the classes write themselves (the host's first pregap, the
// MP6200's lead-in) go again when the unit answers "long write in
// progress": the preparation succeeds and the unit takes every block once.
TEST_P(YamahaOwnWrites, LongWriteInProgressIsSentAgain) {
  ScsiCueRecorder& device = Open(GetParam().className, {GetParam().fault});
  CwLayout layout = TwoTracks(150);
  EXPECT_TRUE(device.PrepareDAO(layout, 0));
  int refused = 0;
  for (const std::string& line : Log())
    refused += line.find("CHECK") != std::string::npos ? 1 : 0;
  EXPECT_EQ(refused, 2);
}

const LongWriteCase kLongWriteCases[] = {
    {"Dev_Plextor8220", "op 2A #3 long_write times 2"},
    {"Dev_Panasonic7502", "op 2A #3 long_write times 2"},
    {"Dev_RicohMP6200", "op AA #5 long_write times 2"},
};

INSTANTIATE_TEST_SUITE_P(Classes, YamahaOwnWrites, ::testing::ValuesIn(kLongWriteCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The close with the immediate bit polls a unit that never gets ready for
// its bounded time, then fails.
TEST_F(YamahaBodyFaults, ImmediateClosePollIsBounded) {
  ScsiCueRecorder& device = Open("Dev_Plextor8220");
  ASSERT_EQ(device.SetConfig(Cfg(false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  std::string error;
  const auto rule = emu::ParseFaultRule("op 00 check 2/04/07 times 100000000", &error);
  ASSERT_TRUE(rule) << error;
  unit_->faults().Add(*rule);
  const uint64_t before = clock_.NowMs();
  EXPECT_NE(device.Fixation(4, 15, 0, 1), kStatusOk);
  const uint64_t waited = clock_.NowMs() - before;
  EXPECT_GE(waited, uint64_t{kScsiReadyMinutes} * 60 * 1000);
  EXPECT_LT(waited, uint64_t{kScsiReadyMinutes + 1} * 60 * 1000);
}

// The 4416's end of disc-at-once asks the disc information until the disc
// shows written, for a bounded time: a disc that stays empty fails it.
TEST_F(YamahaBodyFaults, Yamaha4416EndWaitIsBounded) {
  ScsiCueRecorder& device = Open("Dev_Yamaha4416");
  CwLayout layout = TwoTracks(150);
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(device.EndDAO(layout));
  const uint64_t waited = clock_.NowMs() - before;
  EXPECT_GE(waited, uint64_t{kScsiReadyMinutes} * 60 * 1000);
  EXPECT_LT(waited, uint64_t{kScsiReadyMinutes + 1} * 60 * 1000);
  EXPECT_NE(device.GetErrorText(), "");
}

// Two 4416 objects on one unit: the second's real preparation does not
// turn the first's simulated session into a real one at its end, which
// waits out the simulated close and asks the unit nothing.
TEST_F(YamahaBodyFaults, Yamaha4416TestWriteStateIsPerObject) {
  auto& first = dynamic_cast<Dev_Yamaha4416&>(Open("Dev_Yamaha4416"));
  Dev_Yamaha4416 second(aspi_);
  second.UseMessageFile(ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
  second.UseSettingsStore(platform::SettingsStore(folder_));
  ASSERT_TRUE(second.OpenDevice(0, 0));
  CwLayout layout = TwoTracks(150);
  ASSERT_EQ(first.SetConfig(Cfg(true), 0), kStatusOk);
  ASSERT_TRUE(first.PrepareDAO(layout, 0));
  ASSERT_EQ(second.SetConfig(Cfg(false), 0), kStatusOk);
  ASSERT_TRUE(second.PrepareDAO(layout, 0));
  EXPECT_TRUE(first.DaoTestWrite());
  EXPECT_FALSE(second.DaoTestWrite());
  unit_->log().Clear();
  const uint64_t before = clock_.NowMs();
  EXPECT_TRUE(first.EndDAO(layout));
  EXPECT_EQ(clock_.NowMs() - before, 70000u);
  EXPECT_TRUE(Log().empty());
}

class YamahaIndexZero : public YamahaBodyFaults,
                        public ::testing::WithParamInterface<const char*> {};

// A pregap of 300 frames: index 0 of track 2 lies 300 blocks before its
// index 1, right behind track 1, whatever the length of the pregap.
TEST_P(YamahaIndexZero, LiesBeforeIndexOne) {
  ScsiCueRecorder& device = Open(GetParam());
  CwLayout layout = TwoTracks(300);
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const Bytes* sheet = nullptr;
  const auto sent = Take();
  for (const Sent& s : sent) {
    if (s.command.starts_with("5D "))
      sheet = &s.data;
  }
  ASSERT_NE(sheet, nullptr);
  const auto cue = DecodeCue(*sheet);
  ASSERT_EQ(cue.size(), 6u);
  EXPECT_EQ(cue[3], (CueLine{0x01, 0x02, 0x00, 0x00, 1000}));
  EXPECT_EQ(cue[4], (CueLine{0x01, 0x02, 0x01, 0x00, 1300}));
  for (size_t i = 0; i + 1 < cue.size(); ++i)
    EXPECT_LE(cue[i].lba, cue[i + 1].lba) << i;
}

INSTANTIATE_TEST_SUITE_P(Classes, YamahaIndexZero,
                         ::testing::Values("Dev_Panasonic7502", "Dev_Plextor8220", "Dev_Yamaha400"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace writer_bench
