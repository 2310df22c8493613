// Golden command sequences of the Yamaha, Plextor and Panasonic 7502 SCSI
// recorders, one per variant of each operation, typed from the classes' byte
// lists, against units of the classes' own profiles; the mode pages, cue
// sheets and track lists they send are decoded and checked for what they
// mean as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/devlib/models/yamaha/plextor_panasonic.h"
#include "engine/devlib/models/yamaha/yamaha.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

const char* const kSense6 = "1A 00 05 00 FF 00 in 68 GOOD";
const char* const kSenseRicoh = "1A 00 05 00 40 00 in 255 GOOD";
const char* const kSelect6 = "15 10 00 00 44 00 out 68 GOOD";
const char* const kSense2A = "5A 00 2A 00 00 00 00 00 26 00 in 38 GOOD";
const char* const kSense05 = "5A 00 05 00 00 00 00 00 48 00 in 72 GOOD";
const char* const kSense20 = "5A 00 20 00 00 00 00 00 14 00 in 20 GOOD";
const char* const kSelect60 = "55 10 00 00 00 00 00 00 3C 00 out 60 GOOD";
const char* const kSelect64 = "55 10 00 00 00 00 00 00 40 00 out 64 GOOD";
const char* const kClose = "5B 00 02 00 00 00 00 00 00 00 none 0 GOOD";
const char* const kCloseImmediate = "5B 01 02 00 00 00 00 00 00 00 none 0 GOOD";

std::string SpeedLine(uint16_t kbps) {
  char line[96];
  std::snprintf(line, sizeof line, "BB 00 %02X %02X %02X %02X 00 00 00 00 00 00 none 0 GOOD",
                kbps >> 8, kbps & 0xFF, kbps >> 8, kbps & 0xFF);
  return line;
}

std::string BlockRun(const char* opcode, int32_t first, int32_t blocks, int32_t commands) {
  return std::string(opcode) + " run first " + std::to_string(first) + " blocks " +
         std::to_string(blocks) + " commands " + std::to_string(commands) + " out GOOD";
}

// Page 05 of a MODE SELECT(6) list: the header, one block descriptor, then
// the page.
struct Page6 {
  uint32_t blockLength;
  uint8_t length, writeType, multiSession, trackMode, blockType, sessionFormat;
  bool testWrite;
  uint16_t pause;
};
Page6 Decode6(const Bytes& list) {
  EXPECT_GE(list.size(), 28u);
  EXPECT_EQ(list[0], 0) << "mode data length";
  EXPECT_EQ(list[3], 8) << "block descriptor length";
  EXPECT_EQ(list[12], 0x05) << "page code without the PS bit";
  return {emu::Get24(&list[9]),
          list[13],
          static_cast<uint8_t>(list[14] & 0x0F),
          static_cast<uint8_t>(list[15] >> 6),
          static_cast<uint8_t>(list[15] & 0x0F),
          static_cast<uint8_t>(list[16] & 0x0F),
          list[20],
          (list[14] & 0x10) != 0,
          static_cast<uint16_t>(list[26] << 8 | list[27])};
}

class YamahaCommands : public ModelCommandBench {
 protected:
  // A configuration as GetConfig reads it from a unit that holds a pause of
  // two seconds.
  static CwConfig Cfg(uint16_t speed, bool testWrite) {
    CwConfig config = Config(speed, testWrite);
    config.pauseSeconds = 2;
    return config;
  }

  ScsiCueRecorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<ScsiCueRecorder&>(OpenModel(className, faults));
  }
};

class YamahaPerClass : public YamahaCommands, public ::testing::WithParamInterface<const char*> {};

// SET CD SPEED sends the factor for reading and writing alike, 177 kB/s a
// factor; 99 asks for the unit's fastest (FFFFh) for both, never 4x.
TEST_P(YamahaPerClass, SetSpeedSendsTheFactorAsked) {
  ScsiCueRecorder& device = Open(GetParam());
  ASSERT_TRUE(device.SetSpeed(4));
  ASSERT_TRUE(device.SetSpeed(99));
  EXPECT_EQ(Commands(Take()), (Lines{SpeedLine(708), SpeedLine(0xFFFF)}));
  EXPECT_EQ(device.SpeedFactor(), 99);
  CwConfig config;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, 99);
}

INSTANTIATE_TEST_SUITE_P(Classes, YamahaPerClass,
                         ::testing::Values("Dev_Yamaha400", "Dev_YamahaCDR200", "Dev_YamahaCRW4260",
                                           "Dev_Yamaha4416", "Dev_RicohMP6200", "Dev_Plextor8220",
                                           "Dev_Plextor412", "Dev_Panasonic7502"),
                         [](const auto& info) { return std::string(info.param); });

struct ReadCase {
  const char* className;
  const char* command;
};

class YamahaReadCdda : public YamahaCommands, public ::testing::WithParamInterface<ReadCase> {};

// Audio is read with READ CD (the 4416 asks for the user data field), the
// MP6200 with its vendor D8h; count blocks of 2352 bytes.
TEST_P(YamahaReadCdda, ReadsWithTheClassCommand) {
  ScsiCueRecorder& device = Open(GetParam().className);
  device.ReadCDDA(0x1234, 3, 0);
  const auto sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].command.starts_with(GetParam().command)) << sent[0].command;
}

const ReadCase kReadCases[] = {
    {"Dev_Yamaha400", "BE 00 00 00 12 34 00 00 03 00 00 00 in 7056"},
    {"Dev_Yamaha4416", "BE 00 00 00 12 34 00 00 03 10 00 00 in 7056"},
    {"Dev_RicohMP6200", "D8 00 00 00 12 34 00 00 00 03 00 00 in 7056"},
    {"Dev_Plextor412", "BE 00 00 00 12 34 00 00 03 00 00 00 in 7056"},
    {"Dev_Panasonic7502", "BE 00 00 00 12 34 00 00 03 00 00 00 in 7056"},
};

INSTANTIATE_TEST_SUITE_P(Classes, YamahaReadCdda, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.className); });

// RESERVE TRACK carries the block count in bytes 5 to 8; these units do not
// know the command.
TEST_F(YamahaCommands, ReserveTrackSendsTheBlockCount) {
  ScsiCueRecorder& device = Open("Dev_Plextor8220");
  EXPECT_FALSE(device.ReserveTrack(0x00012345));
  const auto sent = Take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0].command.starts_with("53 00 00 00 00 00 01 23 45 00 none 0 CHECK"))
      << sent[0].command;
}

struct SetConfigCase {
  const char* className;
  uint16_t code;
  bool testWrite;
  Lines expected;
  // The speed code GetConfig reports afterwards.
  uint16_t reported;
  bool modeSelect6;
  uint8_t pageLength;
};

class YamahaSetConfig : public YamahaCommands,
                        public ::testing::WithParamInterface<SetConfigCase> {};

TEST_P(YamahaSetConfig, SendsTheTrackAtOncePageAndTheSpeed) {
  const SetConfigCase& c = GetParam();
  ScsiCueRecorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Cfg(c.code, c.testWrite), 0), kStatusOk);
  const auto sent = Take();
  EXPECT_EQ(Commands(sent), c.expected);
  const Bytes* list = nullptr;
  for (const Sent& s : sent) {
    if (s.command.starts_with("15 ") || s.command.starts_with("55 "))
      list = &s.data;
  }
  ASSERT_NE(list, nullptr);
  if (c.modeSelect6) {
    const Page6 page = Decode6(*list);
    EXPECT_EQ(page.blockLength, 2352u);
    EXPECT_EQ(page.length, c.pageLength);
    EXPECT_EQ(page.writeType, 1);
    EXPECT_EQ(page.testWrite, c.testWrite);
    EXPECT_EQ(page.pause, 150);
  } else {
    const Page05 page = Decode(*list);
    EXPECT_EQ(page.length, c.pageLength);
    EXPECT_EQ(page.writeType, 1);
    EXPECT_EQ(page.blockType, 0);
    EXPECT_EQ(page.testWrite, c.testWrite);
    EXPECT_EQ(page.pause, 150);
  }
  EXPECT_EQ(unit_->pages().testWrite(), c.testWrite);
  CwConfig back;
  ASSERT_EQ(device.GetConfig(0, back), kStatusOk);
  EXPECT_EQ(back.speed, c.reported);
  EXPECT_EQ(back.testWrite, c.testWrite ? 1 : 0);
}

const SetConfigCase kSetConfigCases[] = {
    // The page before the speed; code 3 names no speed of the table: it is
    // a factor the user chose and stays 3x, which GetConfig then reports.
    {"Dev_Yamaha400", 3, false, {kSense6, kSelect6, SpeedLine(3 * 177)}, 3, true, 0x36},
    // A simulation asked for is read back from the unit's page 05 before the
    // speed goes out.
    {"Dev_YamahaCRW4260", 6, true, {kSense6, kSelect6, kSense6, SpeedLine(6 * 177)}, 6, true, 0x36},
    // The slowest codes are sent as 2x.
    {"Dev_YamahaCDR200", 0, true, {kSense6, kSelect6, kSense6, SpeedLine(2 * 177)}, 1, true, 0x36},
    // The MP6200 sets the speed first and sends 64 bytes without the page
    // format bit.
    {"Dev_RicohMP6200",
     2,
     true,
     {SpeedLine(4 * 177), kSenseRicoh, "15 00 00 00 40 00 out 64 GOOD", kSenseRicoh},
     2,
     true,
     0x32},
    {"Dev_Plextor8220",
     8,
     false,
     {kSense2A, kSense2A, kSense05, kSelect60, SpeedLine(8 * 177)},
     8,
     false,
     0x32},
    {"Dev_Plextor412",
     1,
     true,
     {kSense2A, kSense2A, kSense05, kSelect60, kSense05, SpeedLine(2 * 177)},
     1,
     false,
     0x32},
    {"Dev_Panasonic7502",
     2,
     false,
     {kSense20, kSense05, kSelect64, SpeedLine(4 * 177)},
     2,
     false,
     0x36},
};

INSTANTIATE_TEST_SUITE_P(Variants, YamahaSetConfig, ::testing::ValuesIn(kSetConfigCases),
                         [](const auto& info) { return std::string(info.param.className); });

struct TrackCase {
  const char* className;
  Lines track;     // WriteTrack of audio track 1
  Lines fixation;  // the close of the written disc
  bool modeSelect6;
  uint8_t pageLength;
};

class YamahaTrackAndFixation : public YamahaCommands,
                               public ::testing::WithParamInterface<TrackCase> {};

TEST_P(YamahaTrackAndFixation, AudioTrackPageThenTheClose) {
  const TrackCase& c = GetParam();
  ScsiCueRecorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Cfg(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  const auto track = Take();
  EXPECT_EQ(Commands(track), c.track);
  if (c.modeSelect6) {
    const Page6 page = Decode6(track.back().data);
    EXPECT_EQ(page.blockLength, 2352u);
    EXPECT_EQ(page.length, c.pageLength);
    EXPECT_EQ(page.writeType, 1);
    EXPECT_EQ(page.blockType, 0);
    EXPECT_EQ(page.trackMode, 0);
    EXPECT_EQ(page.sessionFormat, 0);
    EXPECT_EQ(page.pause, 150);
  } else {
    const Page05 page = Decode(track.back().data);
    EXPECT_EQ(page.length, c.pageLength);
    EXPECT_EQ(page.writeType, 1);
    EXPECT_EQ(page.blockType, 0);
    EXPECT_EQ(page.trackMode, 0);
    EXPECT_EQ(page.pause, 150);
  }
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  const auto closing = Take();
  const Lines lines = Commands(closing);
  if (c.fixation.front() == kCloseImmediate) {
    // The close returns at once; TEST UNIT READY every 20 s until the unit
    // is done.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), kCloseImmediate);
    EXPECT_EQ(lines.back(), kTur);
    for (size_t i = 1; i + 1 < lines.size(); ++i)
      EXPECT_TRUE(lines[i].starts_with("00 00 00 00 00 00 none 0 CHECK")) << lines[i];
  } else {
    EXPECT_EQ(lines, c.fixation);
    // No next session: the page's next-session bits are cleared. (The
    // MP6200's close sends the mode header back as the unit returned it.)
    ASSERT_GE(closing[1].data.size(), 16u);
    EXPECT_EQ(closing[1].data[15] >> 6, 0);
  }
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

const TrackCase kTrackCases[] = {
    {"Dev_Yamaha400", {kSense6, kSelect6}, {kSense6, kSelect6, kClose}, true, 0x36},
    {"Dev_YamahaCRW4260", {kSense6, kSelect6}, {kSense6, kSelect6, kClose}, true, 0x36},
    {"Dev_RicohMP6200",
     {kSenseRicoh, "15 10 00 00 40 00 out 64 GOOD"},
     {kSenseRicoh, "15 00 00 00 40 00 out 64 GOOD", kClose},
     true,
     0x32},
    {"Dev_Plextor8220",
     {kDiscInfo, kTrackInfo, kSense2A, kSense2A, kSense05, kSelect60},
     {kCloseImmediate},
     false,
     0x32},
    {"Dev_Panasonic7502",
     {kDiscInfo, kTrackInfo, kSense20, kSense05, kSelect64},
     {kCloseImmediate},
     false,
     0x36},
};

INSTANTIATE_TEST_SUITE_P(Variants, YamahaTrackAndFixation, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

class YamahaSimulatedFixation : public YamahaCommands,
                                public ::testing::WithParamInterface<const char*> {};

// In a simulation the Yamaha 400 sends the page and leaves the disc open;
// the CDR200 closes the simulated session too. Neither changes the disc.
TEST_P(YamahaSimulatedFixation, ClosesOnlyOnTheCdr200) {
  const std::string name = GetParam();
  ScsiCueRecorder& device = Open(GetParam());
  ASSERT_EQ(device.SetConfig(Cfg(kSpeedDouble, true), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  const Lines expected =
      name == "Dev_YamahaCDR200" ? Lines{kSense6, kSelect6, kClose} : Lines{kSense6, kSelect6};
  EXPECT_EQ(Commands(Take()), expected);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
}

INSTANTIATE_TEST_SUITE_P(Classes, YamahaSimulatedFixation,
                         ::testing::Values("Dev_Yamaha400", "Dev_YamahaCDR200"),
                         [](const auto& info) { return std::string(info.param); });

struct DaoCase {
  const char* className;
  Lines prepare;
  uint8_t pageLength;
  std::vector<CueLine> cue;
  // The end: what follows the last track's audio, and where the unit puts
  // the lead-out.
  Lines end;
  int32_t leadOut;
};

class YamahaDiscAtOnce : public YamahaCommands, public ::testing::WithParamInterface<DaoCase> {};

// The session-at-once page, the cue sheet with each track at its layout
// address, the first pregap (made by the unit on a WRITE without data, or
// written by the host), the program area, and the end of each variant.
TEST_P(YamahaDiscAtOnce, CueSheetPregapProgramAndEnd) {
  const DaoCase& c = GetParam();
  ScsiCueRecorder& device = Open(c.className);
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto sent = Take();
  EXPECT_EQ(Commands(sent), c.prepare);
  const Sent* page = LastSent(sent, "55 ");
  const Sent* sheet = LastSent(sent, "5D ");
  ASSERT_NE(page, nullptr);
  ASSERT_NE(sheet, nullptr);
  const Page05 p = Decode(page->data);
  EXPECT_EQ(p.length, c.pageLength);
  EXPECT_EQ(p.writeType, 2);
  EXPECT_EQ(p.blockType, 0);
  EXPECT_FALSE(p.testWrite);
  EXPECT_EQ(p.sessionFormat, 0);
  EXPECT_EQ(DecodeCue(sheet->data), c.cue);

  for (int32_t lba = 0; lba < 3150; lba += 25) {
    std::memset(device.TransferBuffer(), 0x5A, 25 * 2352);
    ASSERT_EQ(device.Write_1(static_cast<uint32_t>(lba), 25, 0, 2352), kStatusOk);
  }
  unit_->log().Clear();
  ASSERT_TRUE(device.EndDAO(layout));
  const Lines end = Commands(Take());
  if (c.end.empty()) {
    // The 4416 asks the disc information until the unit has closed the
    // session; it stays unanswered while the unit is busy.
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back(), "51 00 00 00 00 00 00 00 20 00 in 32 GOOD");
    for (const std::string& line : end)
      EXPECT_TRUE(line.starts_with("51 00 00 00 00 00 00 00 20 00 in 32")) << line;
  } else {
    EXPECT_EQ(end, c.end);
  }
  ASSERT_EQ(unit_->disc().tracks.size(), 2u);
  EXPECT_EQ(unit_->disc().tracks[0].start, 0);
  EXPECT_EQ(unit_->disc().tracks[1].pregap, 1000);
  EXPECT_EQ(unit_->disc().tracks[1].start, 1150);
  EXPECT_EQ(unit_->disc().sessions.back().leadOut, c.leadOut);
}

const char* const kUnitPregap = "AA 00 FF FF FF 6A 00 00 00 96 00 00 none 0 GOOD";
const char* const kCueSheet48 = "5D 00 00 00 00 00 00 00 30 00 out 48 GOOD";

const CueLine kLeadIn = {0x01, 0x00, 0x00, 0x01, -150};
const CueLine kUnitMadeIndex0 = {0x01, 0x01, 0x00, 0x01, -150};
const CueLine kHostIndex0 = {0x01, 0x01, 0x00, 0x00, -150};
const CueLine kTrack1 = {0x01, 0x01, 0x01, 0x00, 0};
const CueLine kTrack2Index0 = {0x01, 0x02, 0x00, 0x00, 1000};
const CueLine kTrack2 = {0x01, 0x02, 0x01, 0x00, 1150};

const DaoCase kDaoCases[] = {
    // The lead-out follows the post-gap the host writes behind the audio.
    {"Dev_Yamaha400",
     {kSense6, kSelect64, kCueSheet48, kUnitPregap},
     0x36,
     {kLeadIn, kUnitMadeIndex0, kTrack1, kTrack2Index0, kTrack2, {0x01, 0xAA, 0x01, 0x01, 3300}},
     {BlockRun("AA", 3150, 150, 15)},
     3300},
    {"Dev_YamahaCDR200",
     {kSense6, kSelect64, kCueSheet48, kUnitPregap},
     0x36,
     {kLeadIn, kUnitMadeIndex0, kTrack1, kTrack2Index0, kTrack2, {0x01, 0xAA, 0x01, 0x01, 3300}},
     {BlockRun("AA", 3150, 150, 15)},
     3300},
    // The 4416 writes no post-gap: its lead-out follows the audio.
    {"Dev_Yamaha4416",
     {kSense6, kSelect64, kCueSheet48, kUnitPregap},
     0x36,
     {kLeadIn, kUnitMadeIndex0, kTrack1, kTrack2Index0, kTrack2, {0x01, 0xAA, 0x01, 0x01, 3150}},
     {},
     3150},
    // The host writes the first pregap, silent, and the lead-out follows
    // the audio.
    {"Dev_Plextor8220",
     {kDiscInfo, kTrackInfo, kSense2A, kSense2A, kSense05, kSelect60, kCueSheet48,
      BlockRun("2A", -150, 150, 15)},
     0x32,
     {kLeadIn, kHostIndex0, kTrack1, kTrack2Index0, kTrack2, {0x01, 0xAA, 0x01, 0x01, 3150}},
     {kSync, kSync},
     3150},
    {"Dev_Panasonic7502",
     {kDiscInfo, kTrackInfo, kSense20, kSense05, kSelect64, kCueSheet48,
      BlockRun("2A", -150, 150, 15)},
     0x36,
     {kLeadIn, kHostIndex0, kTrack1, kTrack2Index0, kTrack2, {0x01, 0xAA, 0x01, 0x01, 3150}},
     {kSync},
     3150},
};

INSTANTIATE_TEST_SUITE_P(Variants, YamahaDiscAtOnce, ::testing::ValuesIn(kDaoCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The MP6200 asks the buffer information (EEh) for the lead-in and lead-out,
// sets 2352-byte blocks, announces the tracks by the vendor list (EDh), and
// writes lead-in, first pregap, tracks and lead-out itself with WRITE(12)
// where the unit stands.
TEST_F(YamahaCommands, RicohMp6200WritesByTheVendorTrackList) {
  auto& device = dynamic_cast<Dev_RicohMP6200&>(Open("Dev_RicohMP6200"));
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto sent = Take();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].command, "EE 00 00 00 00 00 00 00 04 00 in 4 GOOD");
  EXPECT_EQ(sent[1].command, "15 10 00 00 0C 00 out 12 GOOD");
  EXPECT_EQ(sent[1].data, (Bytes{0x00, 0xA8, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x09, 0x30}));
  EXPECT_EQ(sent[2].command, "ED 00 00 00 00 00 11 00 28 00 out 40 GOOD");
  // A record a track: 14h, the audio type 02h, first block and end as frame
  // counts of the track's data.
  ASSERT_EQ(sent[2].data.size(), 40u);
  for (int t = 0; t < 2; ++t) {
    const uint8_t* r = &sent[2].data[20 * t];
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0x14);
    EXPECT_EQ(r[2], 0x02);
    EXPECT_EQ(emu::Get32(r + 12), t == 0 ? 0u : 1150u);
    EXPECT_EQ(emu::Get32(r + 16), t == 0 ? 1000u : 3150u);
  }
  const int32_t leadIn = emu::kLeadInBlocks;
  EXPECT_EQ(sent[3].command, BlockRun("AA", -150 - leadIn, leadIn + 150, leadIn / 10 + 150));
  for (int32_t lba = 0; lba < 3150; lba += 25) {
    std::memset(device.TransferBuffer(), 0x5A, 25 * 2352);
    ASSERT_EQ(device.Write_1(static_cast<uint32_t>(lba), 25, 0, 2352), kStatusOk);
  }
  unit_->log().Clear();
  ASSERT_TRUE(device.EndDAO(layout));
  const int32_t leadOut = device.LeadOutBlocks();
  EXPECT_EQ(Commands(Take()), (Lines{BlockRun("AA", 3150, leadOut, (leadOut + 9) / 10), kSync}));
  ASSERT_EQ(unit_->disc().tracks.size(), 2u);
  EXPECT_EQ(unit_->disc().tracks[1].start, 1150);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

// The free blocks of the MP6200 come from READ CAPACITY with its vendor
// control byte, less the next writable address.
TEST_F(YamahaCommands, RicohMp6200FreeBlocksByVendorReadCapacity) {
  ScsiCueRecorder& device = Open("Dev_RicohMP6200");
  EXPECT_EQ(device.GetFreeBlocks(), static_cast<uint32_t>(unit_->disc().capacity - 1));
  EXPECT_EQ(Commands(Take()), (Lines{kTur, kTrackInfo, "25 00 00 00 00 00 00 00 00 40 in 8 GOOD"}));
}

struct AddressCase {
  const char* className;
  Lines expected;
};

class YamahaBlankAddress : public YamahaCommands,
                           public ::testing::WithParamInterface<AddressCase> {};

// The Plextor units report the first pregap's start as a blank disc's next
// writable address; their class writes the first track from block 0. The
// 7502 and the Yamaha units report block 0 themselves.
TEST_P(YamahaBlankAddress, FirstTrackAtBlockZero) {
  ScsiCueRecorder& device = Open(GetParam().className);
  EXPECT_EQ(device.FirstWriteAdress(4, 15, 0, 1), 0);
  EXPECT_EQ(Commands(Take()), GetParam().expected);
  const uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0x1C, 0};
  ASSERT_EQ(device.ExecCmd(cdb, 28, kDataIn), kStatusOk);
  const bool plextor = std::string(GetParam().className).starts_with("Dev_Plextor");
  EXPECT_EQ(static_cast<int32_t>(emu::Get32(device.TransferBuffer() + 12)), plextor ? -150 : 0);
}

const AddressCase kAddressCases[] = {
    {"Dev_Plextor412", {kTur, kDiscInfo, kTrackInfo}},
    {"Dev_Plextor8220", {kTur, kDiscInfo, kTrackInfo}},
    {"Dev_Panasonic7502", {kTur, kDiscInfo, kTrackInfo}},
    {"Dev_Yamaha400", {kTur, kTrackInfo}},
};

INSTANTIATE_TEST_SUITE_P(Classes, YamahaBlankAddress, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.className); });

struct UnitSpeedCase {
  const char* className;
  uint16_t kbps;
  uint16_t code;
};

class PlextorUnitSpeed : public YamahaCommands,
                         public ::testing::WithParamInterface<UnitSpeedCase> {};

// With no speed chosen yet, the Plextor units report the speed their page 2A
// shows: the 8220 4x as code 2 and 8x as 8, the 412 code 2 for both.
TEST_P(PlextorUnitSpeed, CodeFromPage2A) {
  const UnitSpeedCase& c = GetParam();
  ScsiCueRecorder& device = Open(c.className);
  unit_->pages().SetSpeeds(1408, c.kbps);
  CwConfig config;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, c.code);
}

const UnitSpeedCase kUnitSpeedCases[] = {{"Dev_Plextor8220", 704, 2},
                                         {"Dev_Plextor8220", 1408, 8},
                                         {"Dev_Plextor412", 704, 2},
                                         {"Dev_Plextor412", 1408, 2}};

INSTANTIATE_TEST_SUITE_P(Classes, PlextorUnitSpeed, ::testing::ValuesIn(kUnitSpeedCases),
                         [](const auto& info) {
                           return std::string(info.param.className) + "_" +
                                  std::to_string(info.param.kbps);
                         });

TEST(PlextorSpeedCodes, FactorsOfPage2A) {
  struct Mapping {
    uint32_t factor;
    uint16_t code8220, code412;
  };
  const Mapping mappings[] = {{1, 0, 0}, {2, 1, 1},   {3, 2, 1},  {4, 2, 2},   {6, 6, 2},
                              {8, 8, 2}, {10, 10, 2}, {11, 2, 2}, {255, 8, 2}, {0, 2, 7}};
  for (const Mapping& m : mappings) {
    EXPECT_EQ(devlib::Plextor8220SpeedCode(m.factor), m.code8220) << m.factor;
    EXPECT_EQ(devlib::Plextor412SpeedCode(m.factor, 7), m.code412) << m.factor;
  }
}

// The 7502 reads its speed from the vendor page 20h.
TEST_F(YamahaCommands, Panasonic7502SpeedFromItsVendorPage) {
  ScsiCueRecorder& device = Open("Dev_Panasonic7502");
  unit_->pages().SetSpeeds(1408, 2 * 176);
  CwConfig config;
  config.speed = 9;
  ASSERT_EQ(device.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, kSpeedDouble);
  const auto sent = Take();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.front().command, kSense20);
}

}  // namespace
}  // namespace writer_bench

namespace writer_bench {
namespace {

class YamahaReading : public YamahaCommands {
 protected:
  // One audio track of two blocks, written and closed by the class itself.
  ScsiCueRecorder& WrittenDisc(const char* className) {
    ScsiCueRecorder& device = Open(className);
    EXPECT_EQ(device.SetConfig(Cfg(kSpeedQuad, false), 0), kStatusOk);
    EXPECT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
    std::memset(device.TransferBuffer(), 0, 2 * 2352);
    EXPECT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
    EXPECT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
    EXPECT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
    unit_->log().Clear();
    return device;
  }
};

// The track record comes from READ TRACK INFORMATION: number, start and
// length as the unit sent them, audio flagged 0Fh; each session's tracks are
// marked from the full TOC; the session table of READ TOC lists the last
// session with its first track and start.
TEST_F(YamahaReading, TrackRecordSessionsAndSessionTable) {
  auto& device = dynamic_cast<Dev_Yamaha400&>(WrittenDisc("Dev_Yamaha400"));
  ASSERT_EQ(device.SelectTrack(1), kStatusOk);
  const uint8_t* record = device.SelectedTrack();
  EXPECT_EQ(record[kSelectedLastTrack], 1);
  EXPECT_EQ(emu::Get32(&record[kSelectedStart]), 0u);
  EXPECT_EQ(static_cast<int32_t>(emu::Get32(&record[kSelectedLength])),
            unit_->disc().tracks[0].length);
  EXPECT_EQ(record[kSelectedFlags], 0x0F);

  CwLayout layout;
  layout.trackCount = 1;
  layout.tracks[0].session = 0;
  EXPECT_TRUE(device.ReadSessionTable(layout));
  EXPECT_EQ(layout.tracks[0].session, 1);

  EXPECT_EQ(device.ReadTOC(kTocFormatSessions, 0), kStatusOk);
  const uint8_t* sessions = device.SessionCache();
  EXPECT_EQ(sessions[2], 1);
  EXPECT_EQ(sessions[3], 2);
  EXPECT_EQ(sessions[4 + 2], 1) << "first track of session 1";
  EXPECT_EQ(emu::Get32(&sessions[4 + 4]), 0u);
  EXPECT_EQ(Commands(Take()).back(), "43 00 01 00 00 00 00 03 1C 00 in 796 GOOD");
}

// Raw writing: 2368-byte blocks behind the block descriptor and the raw
// write type with data block type 7, which these units refuse (nothing in
// the engine asks for it).
TEST_F(YamahaCommands, PrepareRawWriteSendsTheRawPage) {
  expectViolations_ = true;
  ScsiCueRecorder& device = Open("Dev_Yamaha400");
  EXPECT_FALSE(device.PrepareRawWrite());
  const auto sent = Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].command, kSense6);
  EXPECT_TRUE(sent[1].command.starts_with("15 10 00 00 44 00 out 68 CHECK")) << sent[1].command;
  const Page6 page = Decode6(sent[1].data);
  EXPECT_EQ(page.blockLength, 2368u);
  EXPECT_EQ(page.writeType, 3);
  EXPECT_EQ(page.blockType, 7);
  EXPECT_FALSE(page.testWrite);
}

}  // namespace
}  // namespace writer_bench
