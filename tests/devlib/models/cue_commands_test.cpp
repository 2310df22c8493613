// Golden command sequences of the cue-sheet family's bodies, one per variant
// of each operation, typed from the family's byte lists, against units of the
// classes' own profiles; page 05 and the cue sheets are decoded and checked
// for what they mean as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/models/cue/cue_classes.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

const char* const kSense2A = "5A 00 2A 00 00 00 00 1C 00 00 in 7168 GOOD";
const char* const kSense05 = "5A 00 05 00 00 00 00 1C 00 00 in 7168 GOOD";
const char* const kSelect60 = "55 10 00 00 00 00 00 00 3C 00 00 00 out 60 GOOD";
const char* const kSelect60Saved = "55 12 00 00 00 00 00 00 3C 00 00 00 out 60 GOOD";
const char* const kSelect64 = "55 10 00 00 00 00 00 00 40 00 00 00 out 64 GOOD";

using CueCommands = FamilyCommandBench<CueRecorder>;

struct SetConfigCase {
  const char* className;
  uint16_t code;
  const char* speed;  // SET CD SPEED of the factor the variant sends
  const char* select;
  bool fromUnit;
};

class CueSetConfig : public CueCommands, public ::testing::WithParamInterface<SetConfigCase> {};

TEST_P(CueSetConfig, SendsTheSpeedAndATrackAtOncePage) {
  const SetConfigCase& c = GetParam();
  CueRecorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(c.code, true), 0), kStatusOk);
  const auto sent = Take();
  // The simulation asked for is read back from the unit's page 05 last.
  const Lines expected = c.fromUnit ? Lines{c.speed, kSense05, c.select, kSense05}
                                    : Lines{c.speed, c.select, kSense05};
  ASSERT_EQ(Commands(sent), expected);
  const Page05 page = Decode(sent[sent.size() - 2].data);
  EXPECT_EQ(page.length, c.fromUnit ? 0x36 : 0x32);
  EXPECT_EQ(page.writeType, 1);
  EXPECT_TRUE(page.testWrite);
  if (!c.fromUnit) {
    EXPECT_EQ(page.pause, 150);
  }
  EXPECT_TRUE(unit_->pages().testWrite());
}

const SetConfigCase kSetConfigCases[] = {
    {"Dev_NEC_NR7500A", 8, "BB 00 05 88 05 88 00 00 00 00 00 00 none 0 GOOD", kSelect60, false},
    // 14x is kept off on the LiteOn units: 6x.
    {"Dev_LiteOn_Ltr_12101B", 14, "BB 00 04 26 04 26 00 00 00 00 00 00 none 0 GOOD", kSelect60,
     false},
    {"Dev_Phi_Pca460", 1, "BB 00 01 62 01 62 00 00 00 00 00 00 none 0 GOOD", kSelect60Saved, false},
    // The slowest code is 1x on the CRX140E, 2x elsewhere.
    {"Dev_SonyCRX140E", 0, "BB 00 00 B1 00 B1 00 00 00 00 00 00 none 0 GOOD", kSelect60, false},
    {"Dev_Yamaha401", 2, "BB 00 02 C4 02 C4 00 00 00 00 00 00 none 0 GOOD", kSelect64, true},
};

INSTANTIATE_TEST_SUITE_P(Variants, CueSetConfig, ::testing::ValuesIn(kSetConfigCases),
                         [](const auto& info) { return std::string(info.param.className); });

// One track-at-once audio track of two blocks, ready to be closed.
struct PrepareCase {
  const char* className;
  Lines before;    // up to and with the page
  Page05 page;     // what the page says (length, write type, pause; test write off)
  Lines afterCue;  // what follows the cue sheet, then EndDAO
  uint8_t firstPregapForm;
  bool ends = true;
};

class CuePrepareDAO : public CueCommands, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(CuePrepareDAO, SendsPageCueSheetAndItsTailThenEnds) {
  const PrepareCase& c = GetParam();
  CueRecorder& device = Open(c.className);
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  EXPECT_EQ(device.EndDAO(layout), c.ends);
  const auto sent = Take();
  Lines expected = c.before;
  expected.push_back("5D 00 00 00 00 00 00 00 30 00 out 48 GOOD");
  expected.insert(expected.end(), c.afterCue.begin(), c.afterCue.end());
  EXPECT_EQ(Commands(sent), expected);
  ExpectTwoTracksPageAndCue(sent, c.page.length, c.page.pause, c.firstPregapForm);
}

const char* const kPregapRunsOf10 = "AA run first -150 blocks 150 commands 15 out GOOD";
const char* const kPregapRunsOf25 = "AA run first -150 blocks 150 commands 6 out GOOD";
const char* const kQuadSpeed = "BB 00 02 C4 02 C4 00 00 00 00 00 00 none 0 GOOD";

Lines Turs(int n) {
  return Lines(static_cast<size_t>(n), kTur);
}
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const PrepareCase kPrepareCases[] = {
    // P1, E1: the host sends the first pregap in runs of ten.
    {"Dev_NEC_NR7500A",
     {kSense2A, kSense05, kSelect60, kTrackInfo},
     {0x32, 2, 0, 0, 0, 0, false, 0},
     {kPregapRunsOf10, kSync},
     0x00},
    // P2, E3: runs of 25 (each checked); the unit ends the session by itself
    // and is given 70 s at its 8x, then must be ready. Here it never got the
    // session's audio and has closed nothing: it is told the data is
    // complete, then to close the session, which it refuses, and the end
    // fails.
    {"Dev_LG8120B",
     {kSense2A, kSense05, kSelect60, kTrackInfo},
     {0x32, 2, 0, 0, 0, 0, false, 0},
     Join(Join({kPregapRunsOf25, kSense2A, kSense05}, Turs(72)),
          {kDiscInfo, kSync, kTur, kDiscInfo,
           "5B 00 02 00 00 00 00 00 00 00 00 00 none 0 CHECK 5/2C/00"}),
     0x00,
     false},
    // P2, E2: two cache flushes.
    {"Dev_Waitec_WT3284",
     {kSense2A, kSense05, kSelect60, kTrackInfo},
     {0x32, 2, 0, 0, 0, 0, false, 0},
     {kPregapRunsOf25, kSync, kSync},
     0x00},
    // P3: pages saved, the disc-at-once speed set again.
    {"Dev_Phi_Pca460",
     {kSense2A, kSense05, kSelect60Saved, kQuadSpeed, kTrackInfo},
     {0x32, 2, 0, 0, 0, 0, false, 0},
     {kPregapRunsOf10, kSync},
     0x00},
    // P4: the unit makes the first pregap.
    {"Dev_HP8100",
     {kSense2A, kSense05, kSelect60, kTrackInfo},
     {0x32, 2, 0, 0, 0, 0, false, 0},
     {kSync},
     0x01},
    // P5, E4: the unit's page; the pregap asked for by a WRITE without data.
    {"Dev_Yamaha401",
     {kSense2A, kSense05, kSense05, kSelect64},
     {0x36, 2, 0, 0, 0, 0, false, 150},
     {"AA 00 FF FF FF 6A 00 00 00 96 00 00 none 0 GOOD", kSync},
     0x01},
};

INSTANTIATE_TEST_SUITE_P(Variants, CuePrepareDAO, ::testing::ValuesIn(kPrepareCases),
                         [](const auto& info) { return std::string(info.param.className); });

struct TrackCase {
  const char* className;
  Lines expected;  // WriteTrack, then Fixation of the written track
  uint8_t length;
};

class CueTrackAndFixation : public CueCommands, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(CueTrackAndFixation, AudioTrackPageThenTheClose) {
  const TrackCase& c = GetParam();
  CueRecorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  const auto track = Take();
  const Page05 page = Decode(track.back().data);
  EXPECT_EQ(page.length, c.length);
  EXPECT_EQ(page.writeType, 1);
  EXPECT_EQ(page.blockType, 0);
  EXPECT_EQ(page.trackMode, 0);
  EXPECT_EQ(page.multiSession, 0);
  EXPECT_EQ(page.sessionFormat, 0);
  EXPECT_EQ(page.pause, 150);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  EXPECT_EQ(Join(Commands(track), Commands(Take())), c.expected);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

const char* const kClose10 = "5B 00 02 00 00 01 00 00 00 00 none 0 GOOD";
const char* const kClose12 = "5B 00 02 00 00 00 00 00 00 00 00 00 none 0 GOOD";

const TrackCase kTrackCases[] = {
    // W1, F1: ready, close, ready.
    {"Dev_NEC_NR7500A", {kSense2A, kSense05, kSelect60, kTur, kClose10, kTur}, 0x32},
    // W1, F2: the page without next session, close, wait for ready.
    {"Dev_LG8120B",
     {kSense2A, kSense05, kSelect60, kSense2A, kSense05, kSelect60, kClose12, kTur},
     0x32},
    // W1, F4: as F2 without the wait.
    {"Dev_SonyCRX160E",
     {kSense2A, kSense05, kSelect60, kSense2A, kSense05, kSelect60, kClose12},
     0x32},
    // W2, generic fixation.
    {"Dev_Phi_Pca460", {kSense2A, kSense05, kSelect60Saved, kTur, kClose10, kTur}, 0x32},
    // W3, F5: the unit's page each time.
    {"Dev_Yamaha401",
     {kSense2A, kSense05, kSense05, kSelect64, kSense2A, kSense05, kSense05, kSelect64, kClose12,
      kTur},
     0x36},
};

INSTANTIATE_TEST_SUITE_P(Variants, CueTrackAndFixation, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

// F4 in a simulation sends the page and closes nothing: the disc stays blank.
TEST_F(CueCommands, SonyFixationOfASimulationClosesNothing) {
  CueRecorder& device = Open("Dev_SonyCRX160E");
  ASSERT_NO_FATAL_FAILURE(WriteOneTrack(device, true));
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  EXPECT_EQ(Commands(Take()), (Lines{kSense2A, kSense05, kSelect60}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

class CueWrite : public CueCommands, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(CueWrite, SendsTheBlocksAgainWhileTheUnitIsBusy) {
  const WriteCase& c = GetParam();
  ExpectTwoBlockWrite(Open(c.className, {c.fault}), c);
}

const char* const kWrite2 = "AA 00 00 00 00 00 00 00 00 02 00 00 out 4704";
const char* const kWritten = "AA run first 0 blocks 2 commands 1 out GOOD";
const std::string kBusy = std::string(kWrite2) + " CHECK 2/04/08";
const std::string kRefused = std::string(kWrite2) + " CHECK 3/0C/00";

const WriteCase kWriteCases[] = {
    // B1 sends again too: the unit had not taken the run.
    {"Dev_NEC_NR7500A", "op AA long_write times 2", kStatusOk, {kBusy, kBusy, kWritten}},
    {"Dev_LG8120B", "op AA long_write times 2", kStatusOk, {kBusy, kBusy, kWritten}},
    // B3 reports what the unit answered.
    {"Dev_YAMAHA_CRW2100E", "op AA check 3/0C/00", kStatusFailed, {kRefused}},
    {"Dev_Phi_Pca460", "op AA long_write times 1", kStatusOk, {kBusy, kWritten}},
    {"Dev_SonyCRX160E", "op AA long_write times 1", kStatusOk, {kBusy, kWritten}},
};

INSTANTIATE_TEST_SUITE_P(Variants, CueWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.className); });

}  // namespace
}  // namespace writer_bench
