// Golden command sequences of the raw disc-at-once family's bodies, typed
// from the family's byte lists, against units of the classes' own profiles:
// the speed and simulation setting, disc-at-once from the raw write
// parameters through the lead-in, the program area, the post-gap and the
// lead-out, with page 05 and the P-Q records decoded. The unit decodes every
// record it is sent (CRC, times, the lead-in's table against the tracks) and
// records a mismatch as a violation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/raw/raw_classes.h"
#include "platform/emu/subchannel.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

const char* const kSelect60 = "55 10 00 00 00 00 00 00 3C 00 out 60 GOOD";
const char* const kSense05 = "5A 00 05 00 00 00 00 1C 00 00 in 7168 GOOD";

class RawCommands : public ModelCommandBench {
 protected:
  RawDaoRecorder<Dev_ATAPIRecorder>& Open(const char* className) {
    return dynamic_cast<RawDaoRecorder<Dev_ATAPIRecorder>&>(OpenModel(className));
  }

  // Blocks of the lead-in the unit's blank disc asks for.
  int32_t LeadInBlocks() { return -150 - unit_->medium().atipLeadInLba(); }

  static std::string Run(int32_t first, int32_t blocks, int32_t commands) {
    return "2A run first " + std::to_string(first) + " blocks " + std::to_string(blocks) +
           " commands " + std::to_string(commands) + " out GOOD";
  }
};

struct SpeedCase {
  const char* className;
  uint16_t code;
  const char* speed;  // SET CD SPEED of the factor the family sends
  bool testWrite;
};

class RawSetConfig : public RawCommands, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(RawSetConfig, SendsTheSpeedAndAFreshTrackAtOncePage) {
  const SpeedCase& c = GetParam();
  auto& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(c.code, c.testWrite), 0), kStatusOk);
  const auto sent = Take();
  // A simulation asked for is read back from the unit's page 05.
  const Lines expected =
      c.testWrite ? Lines{c.speed, kSelect60, kSense05} : Lines{c.speed, kSelect60};
  EXPECT_EQ(Commands(sent), expected);
  const Page05 page = Decode(sent[1].data);
  EXPECT_EQ(page.length, 0x32);
  EXPECT_EQ(page.writeType, 1);
  EXPECT_EQ(page.testWrite, c.testWrite);
  EXPECT_EQ(page.pause, 150);
  EXPECT_EQ(unit_->pages().testWrite(), c.testWrite);
  CwConfig back;
  ASSERT_EQ(device.GetConfig(0, back), kStatusOk);
  EXPECT_EQ(back.testWrite, c.testWrite ? 1 : 0);
  // Sent back, the record asks for the same factor.
  EXPECT_EQ(CueRecorder::SpeedFactor(SetConfigBody::S1, back.speed, 0),
            CueRecorder::SpeedFactor(SetConfigBody::S1, c.code, 0));
}

const SpeedCase kSpeedCases[] = {
    // The slowest codes are sent as 2x, 4x as itself, an even factor from 8x
    // on as itself, anything else as 6x.
    {"Dev_Phi_PRW1208", 0, "BB 00 01 62 01 62 00 00 00 00 00 00 none 0 GOOD", true},
    {"Dev_Cyber_CW018", 2, "BB 00 02 C4 02 C4 00 00 00 00 00 00 none 0 GOOD", false},
    {"Dev_Waitec_Shuttle", 8, "BB 00 05 88 05 88 00 00 00 00 00 00 none 0 GOOD", true},
    {"Dev_IDE_4x4x32", 6, "BB 00 04 26 04 26 00 00 00 00 00 00 none 0 GOOD", false},
    {"Dev_Philips3600", 12, "BB 00 08 4C 08 4C 00 00 00 00 00 00 none 0 GOOD", true},
    {"Dev_Mitsumi4802", 1, "BB 00 01 62 01 62 00 00 00 00 00 00 none 0 GOOD", false},
};

INSTANTIATE_TEST_SUITE_P(Variants, RawSetConfig, ::testing::ValuesIn(kSpeedCases),
                         [](const auto& info) {
                           return std::string(info.param.className) +
                                  (info.param.testWrite ? "_test" : "_real");
                         });

// Disc-at-once: the disc information for the lead-in's length, the raw
// write parameters, the lead-in and the first pregap as one run from the
// lead-in start; the program area; then the post-gap and the lead-out as one
// right behind the last track, and one cache flush. The unit finds
// the session it decoded from the records to be the layout.
TEST_F(RawCommands, DiscAtOnceWritesTheWholeSession) {
  auto& device = Open("Dev_Phi_PRW1208");
  const int32_t n = LeadInBlocks();
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  auto sent = Take();
  EXPECT_EQ(Commands(sent),
            (Lines{kDiscInfo, kSelect60, Run(-150 - n, n + 150, (n + 14) / 15 + 30)}));
  const Page05 page = Decode(sent[1].data);
  EXPECT_EQ(page.length, 0x32);
  EXPECT_EQ(page.writeType, 3);
  EXPECT_EQ(page.blockType, 1);
  EXPECT_FALSE(page.testWrite);
  EXPECT_EQ(page.pause, 0);

  for (int32_t lba = 0; lba < 3150; lba += 126) {
    std::memset(device.TransferBuffer(), 0x5A, 126 * 2352);
    ASSERT_EQ(device.Write_1(static_cast<uint32_t>(lba), 126, 0, 2352), kStatusOk);
  }
  ASSERT_TRUE(device.EndDAO(layout));
  sent = Take();
  // The program area's 25 commands, then the post-gap and the lead-out in
  // commands of ten, one run of addresses.
  EXPECT_EQ(Commands(sent), (Lines{Run(0, 3150 + 150 + 6750, 25 + 15 + 675), kSync}));
  ASSERT_EQ(unit_->disc().tracks.size(), 2u);
  EXPECT_EQ(unit_->disc().tracks[0].start, 0);
  EXPECT_EQ(unit_->disc().tracks[1].pregap, 1000);
  EXPECT_EQ(unit_->disc().tracks[1].start, 1150);
  EXPECT_EQ(unit_->disc().sessions.back().leadOut, 3300);
}

// The table of contents of the lead-in, byte for byte: tracks 1 and 2 at
// 00:02:00 and 00:17:25, A0 names track 1, A1 track 2, A2 the lead-out at
// 00:46:00, after the 150-block post-gap.
TEST_F(RawCommands, LeadInTableOfContents) {
  auto& device = Open("Dev_Mitsumi4801");
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const std::vector<std::vector<uint8_t>> expected = {
      {0x01, 0x00, 0x01, 0, 0, 0, 0, 0x00, 0x02, 0x00},
      {0x01, 0x00, 0x02, 0, 0, 0, 0, 0x00, 0x17, 0x25},
      {0x01, 0x00, 0xA0, 0, 0, 0, 0, 0x01, 0x00, 0x00},
      {0x01, 0x00, 0xA1, 0, 0, 0, 0, 0x02, 0x00, 0x00},
      {0x01, 0x00, 0xA2, 0, 0, 0, 0, 0x00, 0x46, 0x00},
  };
  const auto& toc = device.TocEntries();
  ASSERT_EQ(toc.size(), expected.size());
  for (size_t i = 0; i < toc.size(); ++i) {
    EXPECT_EQ(std::vector<uint8_t>(toc[i].begin(), toc[i].begin() + 10), expected[i]) << i;
    EXPECT_TRUE(std::all_of(toc[i].begin() + 10, toc[i].end(), [](uint8_t b) { return b == 0; }));
  }
}

// P-Q records as a reader decodes them: BCD times, the CRC over Q, P in the
// pregap.
TEST(RawSubcode, RecordsCarryBcdTimesAndTheQCrc) {
  struct Case {
    PqRecord record;
    std::vector<uint8_t> q;
    uint8_t p;
  };
  const Case cases[] = {
      // The last pregap block of track 2: index 0, 00:00:01 before index 1.
      {ProgramRecord(0x01, 0x02, 0, 1, 1299, true),
       {0x01, 0x02, 0x00, 0, 0, 0x01, 0, 0, 0x17, 0x24},
       0x80},
      // Its index 1 at 00:17:25, relative time 00:00:00.
      {ProgramRecord(0x01, 0x02, 1, 0, 1300, false),
       {0x01, 0x02, 0x01, 0, 0, 0, 0, 0, 0x17, 0x25},
       0},
      // Track 10 carries 0x10.
      {ProgramRecord(0x01, ToBcd(10), 1, 4574, 83999, false),
       {0x01, 0x10, 0x01, 0x01, 0x00, 0x74, 0, 0x18, 0x39, 0x74},
       0},
      // The lead-out at 60:00:00.
      {ProgramRecord(0x01, 0xAA, 1, 0, 270000, false),
       {0x01, 0xAA, 0x01, 0, 0, 0, 0, 0x60, 0, 0},
       0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::vector<uint8_t>(c.record.begin(), c.record.begin() + 10), c.q);
    EXPECT_EQ(c.record[10] << 8 | c.record[11], emu::QCrc(c.record.data()));
    EXPECT_EQ(c.record[15], c.p);
  }
  // A lead-in entry's running time: 97:17:00 and, three blocks before the
  // program area, 99:59:72.
  PqRecord entry = TocRecord(0x01, 0xA1, 0x03, 0, 0);
  SetLeadInTime(entry, 437775);
  EXPECT_EQ((std::vector<uint8_t>(entry.begin() + 3, entry.begin() + 6)),
            (std::vector<uint8_t>{0x97, 0x17, 0x00}));
  SetLeadInTime(entry, 449997);
  EXPECT_EQ((std::vector<uint8_t>(entry.begin() + 3, entry.begin() + 6)),
            (std::vector<uint8_t>{0x99, 0x59, 0x72}));
  EXPECT_EQ(entry[10] << 8 | entry[11], emu::QCrc(entry.data()));
}

struct TrackCase {
  const char* className;
  Lines expected;  // WriteTrack, then Fixation of the written track
  uint8_t multiSession;
  // Appendable where the close takes the track's "next session allowed"
  // from the page; the Cyber units send a page without it before closing.
  emu::DiscStatus after = emu::DiscStatus::Appendable;
};

class RawTrackAndFixation : public RawCommands, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(RawTrackAndFixation, AudioTrackPageThenTheClose) {
  const TrackCase& c = GetParam();
  ScsiDevice& device = OpenModel(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  const auto track = Take();
  const Page05 page = Decode(track.back().data);
  EXPECT_EQ(page.length, 0x32);
  EXPECT_EQ(page.writeType, 1);
  EXPECT_EQ(page.blockType, 0);
  EXPECT_EQ(page.trackMode, 0);
  EXPECT_EQ(page.multiSession, c.multiSession);
  EXPECT_EQ(page.sessionFormat, 0);
  EXPECT_EQ(page.pause, 150);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  unit_->log().Clear();
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  Lines all = Commands(track);
  for (const std::string& line : Commands(Take()))
    all.push_back(line);
  EXPECT_EQ(all, c.expected);
  EXPECT_EQ(unit_->medium().status(), c.after);
}

const char* const kSense2A = "5A 00 2A 00 00 00 00 1C 00 00 in 7168 GOOD";
const char* const kClose10 = "5B 00 02 00 00 01 00 00 00 00 none 0 GOOD";
const char* const kClose12 = "5B 00 02 00 00 00 00 00 00 00 00 00 none 0 GOOD";
const char* const kSelect60Twelve = "55 10 00 00 00 00 00 00 3C 00 00 00 out 60 GOOD";

const TrackCase kTrackCases[] = {
    // A fresh page with the next-session bits; ready, close, ready.
    {"Dev_Phi_PRW1208", {kSelect60, kTur, kClose10, kTur}, 3},
    // The page again in the twelve-byte packet, the twelve-byte close, ready.
    {"Dev_Cyber_CW018", {kSelect60, kSelect60Twelve, kClose12, kTur}, 3, emu::DiscStatus::Complete},
    // Ready, close, no wait afterwards.
    {"Dev_Waitec_Shuttle", {kSelect60, kTur, kClose10}, 3},
    // Ready, close, then ready after the close's 190 seconds.
    {"Dev_IDE_4x4x32", {kSelect60, kTur, kClose10, kTur}, 3},
    // Audio with the track mode byte 0; the close with the immediate bit.
    {"Dev_Philips3600",
     {kSelect60, kTur, "5B 01 02 00 00 01 00 00 00 00 none 0 GOOD", kTur},
     0,
     emu::DiscStatus::Complete},
    // Two readings of the disc information, then the generic bodies.
    {"Dev_HP3200",
     {kDiscInfo, kDiscInfo, kSense2A, kSense05, kSense05, kSelect60, kTur, kClose10, kTur},
     3},
    // The generic bodies over the family's own configuration copy.
    {"Dev_Mitsumi4801", {kSense05, kSelect60, kTur, kClose10, kTur}, 3},
};

INSTANTIATE_TEST_SUITE_P(Variants, RawTrackAndFixation, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The HP units are walked through their status reports twice (the walk
// stops at the first refused step: a blank disc has no TOC to read), their
// invisible track is read, they are loaded again, and the disc information
// and page 05 read, before disc-at-once goes on as on the other units.
TEST_F(RawCommands, HpUnitsAreDiagnosedBeforeRawWriting) {
  ScsiDevice& device = OpenModel("Dev_HP3200");
  const int32_t n = LeadInBlocks();
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const Lines walk = {"51 00 00 00 00 00 00 01 00 00 in 256 GOOD",
                      "51 00 00 00 00 00 00 01 00 00 in 256 GOOD",
                      "5A 00 01 00 00 00 00 00 FF 00 in 255 GOOD",
                      "43 00 00 00 00 00 AA 00 0C 00 in 12 CHECK 5/24/00"};
  Lines expected = walk;
  expected.insert(expected.end(), walk.begin(), walk.end());
  for (const char* line :
       {"52 01 00 00 00 FF 00 00 1C 00 in 28 GOOD", "00 00 00 00 00 00 none 0 GOOD",
        "1B 00 00 00 01 00 none 0 GOOD", "00 00 00 00 00 00 none 0 GOOD", kDiscInfo,
        "5A 00 05 00 00 00 00 00 48 00 in 72 GOOD", kDiscInfo, kSelect60})
    expected.push_back(line);
  expected.push_back(Run(-150 - n, n + 150, (n + 14) / 15 + 30));
  EXPECT_EQ(Commands(Take()), expected);
}

// A layout of 99 tracks fits the table: 99 entries, then A0, A1 and A2.
TEST_F(RawCommands, NinetyNineTracksFitTheTable) {
  auto& device = Open("Dev_Waitec_Shuttle");
  CwLayout layout;
  layout.trackCount = 99;
  layout.discType = 1;
  for (int t = 0; t < 99; ++t)
    layout.tracks[t] =
        CwTrackEntry(t + 1, kModeAudio, Msf::OfFrames(t * 450L + (t ? 150 : 0)), 300, t ? 150 : 0);
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto& toc = device.TocEntries();
  ASSERT_EQ(toc.size(), 102u);
  EXPECT_EQ(toc[98][2], 0x99);
  EXPECT_EQ(toc[99][2], 0xA0);
  EXPECT_EQ(toc[100][7], 0x99);
  EXPECT_EQ(toc[101][2], 0xA2);
}

}  // namespace
}  // namespace writer_bench
