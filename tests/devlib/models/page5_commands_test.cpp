// Golden command sequences of the page-05 SCSI family's bodies, one per
// variant of each operation, typed from the family's byte lists, against
// units of the classes' own profiles; page 05 and the cue sheets are decoded
// and checked for what they mean as well.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/page5/page5_classes.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

const char* const kSense05Descriptor = "5A 00 05 00 00 00 00 00 44 00 in 68 GOOD";
const char* const kSense2ADescriptor = "5A 00 2A 00 00 00 00 00 26 00 in 38 GOOD";
const char* const kSense05 = "5A 00 05 00 00 00 00 00 3C 00 in 60 GOOD";
const char* const kSense2A = "5A 00 2A 00 00 00 00 00 1E 00 in 30 GOOD";
const char* const kSelect60 = "55 10 00 00 00 00 00 00 3C 00 out 60 GOOD";
const char* const kBufferCapacity = "5C 00 00 00 00 00 00 00 0C 00 in 12 GOOD";
const char* const kCueSheet = "5D 00 00 00 00 00 00 00 30 00 out 48 GOOD";
const char* const kFirstPregap = "2A run first -150 blocks 150 commands 15 out GOOD";

using Page5Commands = FamilyCommandBench<Page5Recorder>;

struct SetConfigCase {
  const char* className;
  uint16_t code;
  Lines expected;
  uint8_t blockType;
  uint16_t pause;  // frames, for a configuration pause of 2 seconds
};

class Page5SetConfig : public Page5Commands, public ::testing::WithParamInterface<SetConfigCase> {};

TEST_P(Page5SetConfig, SendsTheSpeedAndATrackAtOncePage) {
  const SetConfigCase& c = GetParam();
  Page5Recorder& device = Open(c.className);
  CwConfig config = Config(c.code, true);
  config.pauseSeconds = 2;
  ASSERT_EQ(device.SetConfig(config, 0), kStatusOk);
  const auto sent = Take();
  EXPECT_EQ(Commands(sent), c.expected);
  if (c.expected.empty())
    return;
  const Sent& select = sent[0].command.starts_with("55") ? sent[0] : sent[1];
  const Page05 page = Decode(select.data);
  EXPECT_EQ(page.length, 0x32);
  EXPECT_EQ(page.writeType, 1);
  EXPECT_TRUE(page.testWrite);
  EXPECT_EQ(page.multiSession, 3) << "next session allowed";
  EXPECT_EQ(page.trackMode, 4);
  EXPECT_EQ(page.blockType, c.blockType);
  EXPECT_EQ(page.pause, c.pause);
  EXPECT_TRUE(unit_->pages().testWrite());
}

// The test write read back after the page: page 05 behind a block
// descriptor on the units whose GetConfig reads it there, else behind the
// header.
const char* const kReadBackBehindDescriptor = "5A 00 05 00 00 00 00 00 44 00 in 68 GOOD";
const char* const kReadBackBehindHeader = "5A 00 05 00 00 00 00 00 3C 00 in 60 GOOD";

const SetConfigCase kSetConfigCases[] = {
    // S1: the page, then the shared SET CD SPEED of 8x (177 kB/s a factor).
    {"Dev_Generic_CRD_BP4",
     8,
     {kSelect60, kReadBackBehindDescriptor, "BB 00 05 88 05 88 00 00 00 00 00 00 none 0 GOOD"},
     0,
     150},
    // S1 on the Plextor table: 1x is sent as 2x.
    {"Dev_Plextor_PX_W1210S",
     kSpeedSingle,
     {kSelect60, kReadBackBehindDescriptor, "BB 00 01 62 01 62 00 00 00 00 00 00 none 0 GOOD"},
     0,
     150},
    // S2: the family's SET CD SPEED (fastest reading) first.
    {"Dev_SanyoR800",
     8,
     {"BB 00 FF FF 05 88 00 00 00 00 00 00 none 0 GOOD", kSelect60, kReadBackBehindDescriptor},
     0,
     150},
    // S3: mode 1 blocks and a fixed pause of two seconds.
    {"Dev_Toshiba_SDR1002",
     kSpeedDouble,
     {"BB 00 FF FF 01 62 00 00 00 00 00 00 none 0 GOOD", kSelect60, kReadBackBehindHeader},
     8,
     150},
    // S4: 176 kB/s a factor.
    {"Dev_JVC2082",
     kSpeedDouble,
     {"BB 00 FF FF 01 60 00 00 00 00 00 00 none 0 GOOD", kSelect60, kReadBackBehindHeader},
     0,
     150},
    // S5: kept for the track's page, nothing sent.
    {"Dev_HP9200", kSpeedQuad, {}, 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Variants, Page5SetConfig, ::testing::ValuesIn(kSetConfigCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The speed the unit shows in page 2A, as each reading turns it into a code
// on a fresh object: 8x shows as 1411 kB/s, which 177 kB/s a factor reads as
// 7x and then as 4x, 176 as 8x.
struct GetConfigCase {
  const char* className;
  uint16_t kbps;
  Lines expected;
  uint16_t speed;
};

class Page5GetConfig : public Page5Commands, public ::testing::WithParamInterface<GetConfigCase> {};

TEST_P(Page5GetConfig, ReadsPage05AndTheSpeed) {
  const GetConfigCase& c = GetParam();
  Page5Recorder& device = Open(c.className);
  unit_->pages().SetSpeeds(unit_->pages().readKbps(), c.kbps);
  CwConfig config;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(Commands(Take()), c.expected);
  EXPECT_EQ(config.speed, c.speed);
}

const GetConfigCase kGetConfigCases[] = {
    {"Dev_Generic_CRD_BP4", 1760, {kSense05Descriptor, kSense2ADescriptor}, 10},
    {"Dev_Toshiba_SDR1002", 1411, {kSense05, kSense2A}, kSpeedQuad},
    {"Dev_Panasonic7585", 1411, {kSense05, kSense2A}, 8},
    // The JVC table knows 6x and 8x only above 2x.
    {"Dev_JVC2082", 1760, {kSense05, kSense2A}, kSpeedQuad},
    // What the host set last: 4x after construction.
    {"Dev_HP9200", 1411, {}, kSpeedQuad},
};

INSTANTIATE_TEST_SUITE_P(Variants, Page5GetConfig, ::testing::ValuesIn(kGetConfigCases),
                         [](const auto& info) { return std::string(info.param.className); });

// Once a speed is chosen, every reading reports it, whatever page 2A shows.
TEST_F(Page5Commands, ChosenSpeedOutlivesTheUnitsRounding) {
  Page5Recorder& device = Open("Dev_Toshiba_SDR1002");
  ASSERT_TRUE(device.SetSpeed(2));
  unit_->pages().SetSpeeds(unit_->pages().readKbps(), 352);
  CwConfig config;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, kSpeedDouble);
}

TEST_F(Page5Commands, BlockSizeAndTestWriteBehindTheDescriptor) {
  Page5Recorder& device = Open("Dev_Plextor_PX_W1210S");
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, true), 0), kStatusOk);
  CwConfig config;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.testWrite, 1);
  EXPECT_EQ(config.blockSize, unit_->writeState().blockLength);
}

struct TrackCase {
  const char* className;
  Lines expected;
};

class Page5Track : public Page5Commands, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(Page5Track, AudioTrackPage) {
  const TrackCase& c = GetParam();
  Page5Recorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  const auto sent = Take();
  EXPECT_EQ(Commands(sent), c.expected);
  for (const Sent& s : sent) {
    if (!s.command.starts_with("55"))
      continue;
    const Page05 page = Decode(s.data);
    EXPECT_EQ(page.writeType, 1);
    EXPECT_FALSE(page.testWrite);
    EXPECT_EQ(page.trackMode, 0);
    EXPECT_EQ(page.multiSession, 0);
    EXPECT_EQ(page.blockType, 0);
    EXPECT_EQ(page.pause, 150) << "a configuration without a pause";
  }
}

const TrackCase kTrackCases[] = {
    // W1: REZERO, the configuration, the page, the track information.
    {"Dev_Generic_CRD_BP4",
     {kRezero, kSense05Descriptor, kSense2ADescriptor, kSelect60, kTrackInfo}},
    {"Dev_JVC2082", {kRezero, kSense05, kSense2A, kSelect60, kTrackInfo}},
    // W2: the disc information twice, the page, the track's speed.
    {"Dev_Toshiba_SDR1002",
     {kDiscInfo, kDiscInfo, kSense05, kSense2A, kSelect60,
      "BB 00 FF FF 02 C4 00 00 00 00 00 00 none 0 GOOD"}},
    {"Dev_HP9200",
     {kDiscInfo, kDiscInfo, kSelect60, "BB 00 FF FF 02 C4 00 00 00 00 00 00 none 0 GOOD"}},
};

INSTANTIATE_TEST_SUITE_P(Variants, Page5Track, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

class Page5Write : public Page5Commands, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Page5Write, SendsTheBlocksAgainOnlyWhereTheVariantDoes) {
  const WriteCase& c = GetParam();
  ExpectTwoBlockWrite(Open(c.className, {c.fault}), c);
}

const char* const kWrite2 = "2A 00 00 00 00 00 00 00 02 00 out 4704";
const char* const kWritten = "2A run first 0 blocks 2 commands 1 out GOOD";
const std::string kBusy = std::string(kWrite2) + " CHECK 2/04/08";

const WriteCase kWriteCases[] = {
    // P1 does not send again.
    {"Dev_Generic_CRD_BP4", "op 2A long_write times 2", kStatusFailed, {kBusy}},
    {"Dev_Toshiba_SDR1002", "op 2A long_write times 2", kStatusOk, {kBusy, kBusy, kWritten}},
    {"Dev_Panasonic7585", "op 2A long_write times 1", kStatusOk, {kBusy, kWritten}},
    // P3 and P5 ask for the buffer once the blocks are taken.
    {"Dev_HP9200", "op 2A long_write times 1", kStatusOk, {kBusy, kWritten, kBufferCapacity}},
    {"Dev_Panasonic7582",
     "op 2A long_write times 1",
     kStatusOk,
     {kBusy, kWritten, kBufferCapacity}},
    // A refused write keeps its own sense: no buffer reading after it.
    {"Dev_Panasonic7582",
     "op 2A check 3/0C/00",
     kStatusFailed,
     {std::string(kWrite2) + " CHECK 3/0C/00"}},
};

INSTANTIATE_TEST_SUITE_P(Variants, Page5Write, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) {
                           return std::string(info.param.className) +
                                  (info.param.status == kStatusOk ? "Busy" : "Refused");
                         });

struct FixationCase {
  const char* className;
  bool testWrite;
  Lines expected;
  emu::DiscStatus status;
};

class Page5Fixation : public Page5Commands, public ::testing::WithParamInterface<FixationCase> {};

TEST_P(Page5Fixation, ClosesAsTheVariantDoes) {
  const FixationCase& c = GetParam();
  Page5Recorder& device = Open(c.className);
  ASSERT_NO_FATAL_FAILURE(WriteOneTrack(device, c.testWrite));
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  EXPECT_EQ(Commands(Take()), c.expected);
  EXPECT_EQ(unit_->medium().status(), c.status);
}

const char* const kCloseTrack1 = "5B 00 02 00 00 01 00 00 00 00 none 0 GOOD";
const char* const kClose = "5B 00 02 00 00 00 00 00 00 00 none 0 GOOD";

const FixationCase kFixationCases[] = {
    // X1: close naming the last track, then ready; a simulation is closed by
    // the unit without touching the disc.
    {"Dev_Generic_CRD_BP4", false, {kCloseTrack1, kTur}, emu::DiscStatus::Complete},
    {"Dev_Generic_CRD_BP4", true, {kCloseTrack1, kTur}, emu::DiscStatus::Blank},
    // X2: the close without a wait; nothing at all in a simulation.
    {"Dev_Toshiba_SDR1002", false, {kClose}, emu::DiscStatus::Complete},
    {"Dev_Toshiba_SDR1002", true, {}, emu::DiscStatus::Blank},
};

INSTANTIATE_TEST_SUITE_P(Variants, Page5Fixation, ::testing::ValuesIn(kFixationCases),
                         [](const auto& info) {
                           return std::string(info.param.className) +
                                  (info.param.testWrite ? "Simulation" : "Real");
                         });

struct PrepareCase {
  const char* className;
  Lines expected;  // PrepareDAO, then EndDAO
  uint8_t firstPregapForm;
};

class Page5PrepareDAO : public Page5Commands, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(Page5PrepareDAO, SendsPageCueSheetAndItsTailThenEnds) {
  const PrepareCase& c = GetParam();
  Page5Recorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  ASSERT_TRUE(device.EndDAO(layout));
  const auto sent = Take();
  EXPECT_EQ(Commands(sent), c.expected);
  ExpectTwoTracksPageAndCue(sent, 0x32, 0, c.firstPregapForm);
}

const char* const kQuadSpeed = "BB 00 FF FF 02 C4 00 00 00 00 00 00 none 0 GOOD";

const PrepareCase kPrepareCases[] = {
    // D1: the host sends the first pregap in runs of ten.
    {"Dev_Generic_CRD_BP4",
     {kSense05Descriptor, kSense2ADescriptor, kSelect60, kTrackInfo, kCueSheet, kFirstPregap,
      kSync},
     0x00},
    // D2: the disc information before the page, the speed after it.
    {"Dev_Toshiba_SDR1002",
     {kSense05, kSense2A, kDiscInfo, kDiscInfo, kSelect60, kQuadSpeed, kTrackInfo, kCueSheet,
      kFirstPregap, kSync},
     0x00},
    // D3: the unit makes the first pregap.
    {"Dev_HP9200",
     {kDiscInfo, kDiscInfo, kSelect60, kQuadSpeed, kTrackInfo, kCueSheet, kSync},
     0x01},
};

INSTANTIATE_TEST_SUITE_P(Variants, Page5PrepareDAO, ::testing::ValuesIn(kPrepareCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The buffer reading after each pregap run answers into the transfer buffer:
// the next run is silence all the same.
TEST_F(Page5Commands, FirstPregapIsSilentBehindBufferReadings) {
  Page5Recorder& device = Open("Dev_Panasonic7582");
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  int readings = 0;
  for (const std::string& line : Log())
    readings += line == kBufferCapacity ? 1 : 0;
  EXPECT_EQ(readings, 15);
  for (int32_t lba = -150; lba < 0; ++lba)
    ASSERT_EQ(unit_->ReadBlock(lba), Bytes(kAudioBlock, 0)) << lba;
}

// The Sanyo units report the next writable address of a disc that holds a
// track 75 blocks late; the class takes them off, and leaves a blank disc's
// 0 alone.
TEST_F(Page5Commands, SanyoNextWritableAddressLessTheUnitsOffset) {
  Page5Recorder& device = Open("Dev_SanyoR800");
  EXPECT_EQ(device.FirstWriteAdress(0, 0, 0, 0), 0);
  ASSERT_NO_FATAL_FAILURE(WriteOneTrack(device, false));
  const emu::Track* first = unit_->medium().track(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(device.FirstWriteAdress(0, 0, 0, 0), first->end() + emu::kPregapBlocks);
}

// Two objects of a class that keeps what the host set: the second one's
// construction leaves the first one's write alone, so the disc the first one
// wrote for real is closed.
TEST_F(Page5Commands, SecondObjectLeavesTheFirstOnesWriteAlone) {
  Page5Recorder& device = Open("Dev_Panasonic7585");
  ASSERT_NO_FATAL_FAILURE(WriteOneTrack(device, false));
  const auto second = MakeModel<Dev_Panasonic7585>(aspi_);
  ASSERT_TRUE(second);
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  EXPECT_EQ(Commands(Take()), Lines{kClose});
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

// A unit that refuses the track's page in a simulation gets no block: it
// would write them for real.
TEST_F(Page5Commands, RefusedSimulationPageKeepsTheBlocksBack) {
  Page5Recorder& device = Open("Dev_HP9200", {"op 55 check 5/26/00"});
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, true), 0), kStatusOk);
  EXPECT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusFailed);
  unit_->log().Clear();
  EXPECT_EQ(device.Write_1(0, 2, 0, 2352), kStatusFailed);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(device.GetErrorText().empty());
}

// READ CD of the user data; a recovered error still brings the audio.
TEST_F(Page5Commands, ReadsAudioWithReadCd) {
  Page5Recorder& device = Open("Dev_JVC2082", {"op BE #2 check 1/17/00"});
  ASSERT_NO_FATAL_FAILURE(WriteOneTrack(device, false));
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.ReadCDDA(0, 2, 0), kStatusOk);
  EXPECT_EQ(Bytes(device.TransferBuffer(), device.TransferBuffer() + 2352), unit_->ReadBlock(0));
  EXPECT_EQ(device.ReadCDDA(0, 2, 0), kStatusOk);
  EXPECT_EQ(Commands(Take()), (Lines{"BE 00 00 00 00 00 00 00 02 10 00 00 in 4704 GOOD",
                                     "BE 00 00 00 00 00 00 00 02 10 00 00 in 4704 CHECK 1/17/00"}));
}

// The blocks from the next writable address to the last possible start of
// the lead-out.
TEST_F(Page5Commands, FreeBlocksOfABlankDisc) {
  Page5Recorder& device = Open("Dev_SanyoR800");
  EXPECT_EQ(device.GetFreeBlocks(), static_cast<uint32_t>(unit_->medium().capacity));
}

}  // namespace
}  // namespace writer_bench
