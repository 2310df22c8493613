// Golden command sequences of the JVC and TEAC recorders, typed from the
// family's byte lists, against units of the classes' own profiles: the
// vendor mode lists, the areas announced with B3 and C2 and the table of
// contents are decoded and checked for what they mean as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

const char* const kTocBlank = "43 00 00 00 00 00 00 03 1C 00 in 796 CHECK 8/00/00";
const char* const kSenseJvc = "1A 00 3F 00 60 00 in 96 GOOD";
const char* const kSenseTeac = "1A 00 3F 00 6B 00 in 107 GOOD";
const char* const kE1 = "E1 00 00 00 00 00 00 00 00 00 00 00 none 0 GOOD";
const char* const kE4 = "E4 00 00 00 00 80 00 00 00 00 00 00 none 0 GOOD";
const char* const kEc1 = "EC 01 00 00 00 00 00 00 00 00 00 00 none 0 GOOD";
const char* const kEc0 = "EC 00 00 00 00 00 00 00 00 00 00 00 none 0 GOOD";
const char* const kE6 = "E6 00 FF FF FF FB 00 05 22 D8 00 00 in 4 GOOD";
const char* const kSubcode = "C2 00 00 00 00 00 00 00 04 00 out 4 GOOD";
const char* const kDaoList = "15 00 00 00 0C 00 out 12 GOOD";

// An area as B3 and the C2 behind it announce it.
struct AnnouncedArea {
  int32_t start, count;
  uint8_t p, control;
  int track, index;
  bool operator==(const AnnouncedArea&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AnnouncedArea& a) {
  return out << "{" << a.start << "+" << a.count << " p" << int{a.p} << " ctl " << int{a.control}
             << " track " << a.track << " index " << a.index << "}";
}

// A table-of-contents entry: a track or the lead-out with its time as a
// block address, A0 and A1 with the track number they name.
struct TocPoint {
  uint8_t control, point;
  int32_t value;
  bool operator==(const TocPoint&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TocPoint& t) {
  return out << "{" << int{t.control} << " " << std::hex << int{t.point} << std::dec << " "
             << t.value << "}";
}

// The areas of a command sequence: every B3 followed by its C2 of four.
std::vector<AnnouncedArea> Areas(const std::vector<Sent>& sent) {
  std::vector<AnnouncedArea> areas;
  for (size_t i = 0; i + 1 < sent.size(); ++i) {
    if (!sent[i].command.starts_with("B3 "))
      continue;
    EXPECT_EQ(sent[i + 1].command, kSubcode);
    std::istringstream hex(sent[i].command);
    unsigned byte = 0;
    uint8_t b[12] = {};
    for (int k = 0; k < 12 && hex >> std::hex >> byte; ++k)
      b[k] = static_cast<uint8_t>(byte);
    const Bytes& d = sent[i + 1].data;
    EXPECT_EQ(d.size(), 4u);
    if (d.size() != 4)
      continue;
    areas.push_back({static_cast<int32_t>(emu::Get32(b + 2)),
                     static_cast<int32_t>(emu::Get32(b + 6)), d[0], d[1], emu::FromBcd(d[2]),
                     emu::FromBcd(d[3])});
  }
  return areas;
}

// The table a C2 of more than four bytes carries: header zero, then
// five-byte entries in BCD.
std::vector<TocPoint> Toc(const Bytes& table) {
  EXPECT_GE(table.size(), 3u);
  EXPECT_EQ((table.size() - 3) % 5, 0u);
  for (size_t i = 0; i < 3 && i < table.size(); ++i)
    EXPECT_EQ(table[i], 0) << "header byte " << i;
  std::vector<TocPoint> points;
  for (size_t at = 3; at + 5 <= table.size(); at += 5) {
    const uint8_t* e = &table[at];
    const bool named = e[1] == 0xA0 || e[1] == 0xA1;
    const int32_t value = named ? emu::FromBcd(e[2])
                                : emu::MsfToLba({static_cast<uint8_t>(emu::FromBcd(e[2])),
                                                 static_cast<uint8_t>(emu::FromBcd(e[3])),
                                                 static_cast<uint8_t>(emu::FromBcd(e[4]))});
    points.push_back({e[0], e[1], value});
  }
  return points;
}

// B3 of an area, as the family's byte list gives it.
std::string SetLimitsLine(int32_t start, int32_t count) {
  uint8_t cdb[12] = {0xB3, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00};
  emu::Put32(cdb + 2, static_cast<uint32_t>(start));
  emu::Put32(cdb + 6, static_cast<uint32_t>(count));
  std::string line;
  char hex[4];
  for (uint8_t b : cdb) {
    std::snprintf(hex, sizeof hex, "%02X ", b);
    line += hex;
  }
  return line + "none 0 GOOD";
}

const Sent* Find(const std::vector<Sent>& sent, const std::string& prefix, int nth = 1) {
  for (const Sent& s : sent) {
    if (s.command.starts_with(prefix) && --nth == 0)
      return &s;
  }
  return nullptr;
}

// The vendor pages of a mode list from byte 12 on, by page code.
std::map<uint8_t, Bytes> Pages(const Bytes& list) {
  std::map<uint8_t, Bytes> pages;
  for (size_t at = 12; at + 2 <= list.size(); at += 2u + list[at + 1])
    pages[list[at] & 0x3F] = Bytes(list.begin() + static_cast<long>(at) + 2,
                                   list.begin() + static_cast<long>(at) + 2 + list[at + 1]);
  return pages;
}

class JvcTeacCommands : public ModelCommandBench {
 protected:
  JvcTeacRecorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<JvcTeacRecorder&>(OpenModel(className, faults));
  }

  // One audio track of two blocks at block 0 with its pregap, as the
  // adapter writes it.
  static void WriteTwoBlockTrack(JvcTeacRecorder& device) {
    ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
    ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
    ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  }
};

struct SetConfigCase {
  const char* className;
  uint16_t speed;
  Lines commands;
  uint8_t listLength;
  uint8_t testWrite;  // the test-write page's byte
  uint8_t speedCode;
};

class JvcTeacSetConfig : public JvcTeacCommands,
                         public ::testing::WithParamInterface<SetConfigCase> {};

TEST_P(JvcTeacSetConfig, SendsTheVendorModeList) {
  const SetConfigCase& c = GetParam();
  JvcTeacRecorder& device = Open(c.className);
  CwConfig config = Config(c.speed, true);
  config.pauseSeconds = 3;
  ASSERT_EQ(device.SetConfig(config, 0), kStatusOk);
  auto sent = Take();
  // The test write asked for is read back last, from all the unit's pages.
  ASSERT_FALSE(sent.empty());
  EXPECT_TRUE(sent.back().command.starts_with("1A 00 3F 00")) << sent.back().command;
  sent.pop_back();
  EXPECT_EQ(Commands(sent), c.commands);
  const Bytes& list = sent.back().data;
  ASSERT_EQ(list.size(), c.listLength);
  EXPECT_EQ(list[0], 0);
  EXPECT_EQ(list[3], 8) << "block descriptor length";
  EXPECT_EQ(list[4], 0x04) << "density of 2352-byte blocks";
  EXPECT_EQ(emu::Get24(&list[9]), 2352u);
  const auto pages = Pages(list);
  // The TEAC CD-R55S sends its speed in a list of its own, first.
  const auto speedPages =
      c.commands.size() == 2 && c.commands[0].starts_with("15") ? Pages(sent.front().data) : pages;
  ASSERT_TRUE(pages.count(0x21)) << "test-write page";
  EXPECT_EQ(pages.at(0x21), Bytes{c.testWrite});
  ASSERT_TRUE(speedPages.count(0x31)) << "speed page";
  EXPECT_EQ(speedPages.at(0x31), (Bytes{c.speedCode, 0}));
  EXPECT_EQ(device.RememberedPause(), 3);
  CwConfig back;
  ASSERT_EQ(device.GetConfig(0, back), kStatusOk);
  EXPECT_EQ(back.testWrite, 1);
  EXPECT_EQ(back.blockSize, 2352);
  EXPECT_EQ(back.pauseSeconds, 3);
}

const SetConfigCase kSetConfigCases[] = {
    {"Dev_JVC2010", kSpeedDouble, {kSenseJvc, "15 10 00 00 60 00 out 96 GOOD"}, 96, 3, 1},
    {"Dev_JVC2020", kSpeedSingle, {kSenseJvc, "15 10 00 00 1C 00 out 28 GOOD"}, 28, 3, 0},
    {"Dev_TEAC", kSpeedQuad, {kSenseTeac, "15 10 00 00 13 00 out 19 GOOD"}, 19, 3, 2},
    // Any speed beyond quadruple asks the CD-R55S for its fastest.
    {"Dev_TEAC55S",
     6,
     {"15 10 00 00 10 00 out 16 GOOD", "15 10 00 00 0F 00 out 15 GOOD"},
     15,
     1,
     0xFF},
};

INSTANTIATE_TEST_SUITE_P(Variants, JvcTeacSetConfig, ::testing::ValuesIn(kSetConfigCases),
                         [](const auto& info) { return std::string(info.param.className); });

// Speed code 2 in the unit's mode data is quadruple speed to the XR-W2010
// class and sextuple to the XR-W2020 class, which asks for double speed when
// quadruple is wanted of a unit already at its fastest.
TEST_F(JvcTeacCommands, SpeedCodeTwoIsQuadrupleToTheXrW2010Class) {
  JvcTeacRecorder& jvc2010 = Open("Dev_JVC2010");
  ASSERT_EQ(jvc2010.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  const auto sent = Take();
  EXPECT_EQ(Find(sent, "15 10")->data[94], 2);
  CwConfig read;
  ASSERT_EQ(jvc2010.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(read.speed, kSpeedQuad);
  EXPECT_EQ(read.dataForm, 0);
}

TEST_F(JvcTeacCommands, SpeedCodeTwoIsSextupleToTheXrW2020Class) {
  JvcTeacRecorder& jvc2020 = Open("Dev_JVC2020");
  ASSERT_EQ(jvc2020.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  auto sent = Take();
  EXPECT_EQ(Pages(Find(sent, "15 10")->data).at(0x31)[0], 2) << "unit at code 0 before";
  CwConfig read;
  ASSERT_EQ(jvc2020.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(read.speed, kSpeedSix);
  ASSERT_EQ(jvc2020.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  sent = Take();
  EXPECT_EQ(Pages(Find(sent, "15 10")->data).at(0x31)[0], 1) << "unit at code 2 before";
}

// The speed the user chose is reported back whatever the unit's mode data
// holds, so a later configuration cannot fall back to another.
TEST_F(JvcTeacCommands, GetConfigReportsTheChosenSpeed) {
  JvcTeacRecorder& device = Open("Dev_TEAC");
  ASSERT_TRUE(device.SetSpeed(4));
  CwConfig read;
  ASSERT_EQ(device.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(read.speed, kSpeedQuad);
  const auto sent = Take();
  EXPECT_EQ(Pages(Find(sent, "15 10")->data).at(0x31)[0], 2);
}

struct TrackCase {
  const char* className;
  Lines beforeAreas;  // WriteTrack's vendor commands before the track count
  Lines flush;
  int32_t pregapAndTrackBlocks;  // the host's block run from -150
  uint64_t flushWaitMs;
};

class JvcTeacTrackAtOnce : public JvcTeacCommands,
                           public ::testing::WithParamInterface<TrackCase> {};

// A track of two blocks at block 0 on a blank disc: the count of tracks on
// the disc (none yet), the three areas, the silent pregap, the track, the
// flush and the closing table.
TEST_P(JvcTeacTrackAtOnce, AnnouncesWritesFlushesAndCloses) {
  const TrackCase& c = GetParam();
  JvcTeacRecorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedDouble, false), 0), kStatusOk);
  EXPECT_EQ(device.FirstWriteAdress(4, 15, 2, 0), 0);
  Take();
  std::memset(device.TransferBuffer(), 0xEE, 23520);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  EXPECT_EQ(device.FirstWriteAdress(4, 15, 2, 0), 0) << "from memory";
  std::memcpy(device.TransferBuffer(), AudioBlock(1, 0).data(), 2352);
  std::memcpy(device.TransferBuffer() + 2352, AudioBlock(1, 1).data(), 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  const uint64_t before = clock_.NowMs();
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  EXPECT_GE(clock_.NowMs() - before, c.flushWaitMs);
  EXPECT_EQ(device.FirstWriteAdress(4, 15, 2, 0), 154) << "the next track's index 1";
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  const auto sent = Take();
  // Index 0 over the pregap, index 1 from block 0, and the rest of the track
  // with its two run-out blocks with the P flag off.
  const std::vector<AnnouncedArea> areas = {
      {-150, 150, 1, 0x01, 1, 0}, {0, 1, 1, 0x01, 1, 1}, {1, 3, 0, 0x01, 1, 1}};
  Lines expected = c.beforeAreas;
  expected.push_back(kTocBlank);
  for (const AnnouncedArea& a : areas) {
    expected.push_back(SetLimitsLine(a.start, a.count));
    expected.push_back(kSubcode);
  }
  const int commands = c.pregapAndTrackBlocks == 152 ? 31 : 32;
  expected.push_back("2A run first -150 blocks " + std::to_string(c.pregapAndTrackBlocks) +
                     " commands " + std::to_string(commands) + " out GOOD");
  expected.insert(expected.end(), c.flush.begin(), c.flush.end());
  expected.push_back("C2 00 00 00 00 00 00 00 17 00 out 23 GOOD");
  expected.push_back("E3 00 00 00 00 80 00 00 00 00 00 00 none 0 GOOD");
  EXPECT_EQ(Commands(sent), expected);
  EXPECT_EQ(Areas(sent), areas);
  // Track 1 at block 0, A0 and A1 naming it, the lead-out behind the run-out.
  const std::vector<TocPoint> toc = {
      {0x01, 0x01, 0}, {0x01, 0xA0, 1}, {0x01, 0xA1, 1}, {0x01, 0xA2, 4}};
  EXPECT_EQ(Toc(Find(sent, "C2 00 00 00 00 00 00 00 17")->data), toc);
  // The pregap is silence whatever the buffer held; the audio is in place.
  for (int32_t lba = -150; lba < 0; ++lba)
    ASSERT_EQ(unit_->ReadBlock(lba), Bytes(2352, 0)) << lba;
  EXPECT_EQ(unit_->ReadBlock(0), AudioBlock(1, 0));
  EXPECT_EQ(unit_->ReadBlock(1), AudioBlock(1, 1));
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
  EXPECT_EQ(device.TrackCounter(), 0);
}

const TrackCase kTrackCases[] = {
    {"Dev_JVC2010", {}, {kE1}, 152, 470000},
    {"Dev_TEAC", {}, {kE1, kE4, kSenseTeac}, 152, 0},
    // The CD-R55S writes the run-out itself, marked as the last run.
    {"Dev_TEAC55S", {kEc1, kEc0}, {kE1}, 154, 0},
};

INSTANTIATE_TEST_SUITE_P(Variants, JvcTeacTrackAtOnce, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

// After a session left open, the next track goes where the disc's raw table
// says the next program area begins, 150 blocks on for its pregap; the free
// blocks run from there to the last start of a lead-out.
TEST_F(JvcTeacCommands, AnOpenDiscIsWrittenBehindItsLastSession) {
  JvcTeacRecorder& device = Open("Dev_JVC2042");
  ASSERT_EQ(device.SetConfig(Config(kSpeedDouble, false), 0), kStatusOk);
  EXPECT_EQ(device.GetFreeBlocks(), 332850u);
  ASSERT_NO_FATAL_FAILURE(WriteTwoBlockTrack(device));
  ASSERT_EQ(device.Fixation(4, 15, 8, 1), kStatusOk);
  const auto closing = Take();
  EXPECT_EQ(Find(closing, "E3")->command, "E3 00 00 00 00 00 00 00 00 00 00 00 none 0 GOOD");
  // Lead-out at 4, 6750 blocks of it, 4500 of the next lead-in.
  EXPECT_EQ(device.FirstWriteAdress(0, 0, 0, 0), 4 + 6750 + 4500 + 150);
  const auto sent = Take();
  EXPECT_EQ(Commands(sent), (Lines{"43 00 00 00 00 00 00 03 1C 00 in 796 GOOD",
                                   "43 00 00 00 00 00 00 80 00 80 in 32768 GOOD"}));
  EXPECT_EQ(device.GetFreeBlocks(), 332850u - 11404u);
  uint32_t start = 99;
  EXPECT_EQ(device.GetLastSessionStart(start), 1);
  EXPECT_EQ(start, 0u) << "track 1 of session 1";
}

// Two tracks of 10 and 20 blocks, the second behind a pregap of 150.
CwLayout ShortTwoTracks() {
  CwLayout layout;
  layout.trackCount = 2;
  layout.discType = 1;
  layout.tracks[0] = CwTrackEntry(1, kModeAudio, Msf::OfFrames(0), 10, 0);
  layout.tracks[1] = CwTrackEntry(2, kModeAudio, Msf::OfFrames(160), 20, 150);
  return layout;
}

// The program area as the adapter sends it: audio, the silent gap, audio.
void WriteProgram(JvcTeacRecorder& device) {
  const auto send = [&](uint32_t lba, uint32_t count, int track) {
    for (uint32_t b = 0; b < count; ++b) {
      const Bytes block = track ? AudioBlock(track, static_cast<int32_t>(b)) : Bytes(2352, 0);
      std::memcpy(device.TransferBuffer() + b * 2352, block.data(), 2352);
    }
    ASSERT_EQ(device.Write_1(lba, count, 0, 2352), kStatusOk);
  };
  send(0, 10, 1);
  send(10, 75, 0);
  send(85, 75, 0);
  send(160, 20, 2);
}

struct DaoCase {
  const char* className;
  Lines prepare;  // before E4
  std::vector<AnnouncedArea> areas;
  int32_t leadOut;
  Lines afterToc;
};

class JvcTeacDiscAtOnce : public JvcTeacCommands, public ::testing::WithParamInterface<DaoCase> {};

TEST_P(JvcTeacDiscAtOnce, AnnouncesTheSessionWritesItAndEnds) {
  const DaoCase& c = GetParam();
  JvcTeacRecorder& device = Open(c.className);
  CwLayout layout = ShortTwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  ASSERT_NO_FATAL_FAILURE(WriteProgram(device));
  std::memset(device.TransferBuffer(), 0xEE, 23520);
  ASSERT_TRUE(device.EndDAO(layout));
  const auto sent = Take();

  Lines expected = c.prepare;
  expected.push_back(kE4);
  for (const AnnouncedArea& a : c.areas) {
    expected.push_back(SetLimitsLine(a.start, a.count));
    expected.push_back(kSubcode);
  }
  expected.push_back("C2 00 00 00 00 00 00 00 1C 00 out 28 GOOD");
  expected.insert(expected.end(), c.afterToc.begin(), c.afterToc.end());
  EXPECT_EQ(Commands(sent), expected);
  EXPECT_EQ(Areas(sent), c.areas);
  if (const Sent* list = Find(sent, "15 00")) {
    EXPECT_EQ(list->data, (Bytes{0x00, 0x83, 0x00, 0x08, 0x04, 0, 0, 0, 0, 0, 0x09, 0x30}));
  }
  const std::vector<TocPoint> toc = {{0x01, 0x01, 0},
                                     {0x01, 0x02, 160},
                                     {0x01, 0xA0, 1},
                                     {0x01, 0xA1, 2},
                                     {0x01, 0xA2, c.leadOut}};
  EXPECT_EQ(Toc(Find(sent, "C2 00 00 00 00 00 00 00 1C")->data), toc);
  // The post-gap is silence behind the audio, never over it, whatever the
  // buffer held.
  EXPECT_EQ(unit_->ReadBlock(179), AudioBlock(2, 19));
  for (int32_t lba = 180; lba < c.leadOut; ++lba)
    ASSERT_EQ(unit_->ReadBlock(lba), Bytes(2352, 0)) << lba;
  const auto& tracks = unit_->medium().tracks;
  ASSERT_EQ(tracks.size(), 2u);
  EXPECT_EQ(tracks[1].start, 160);
  EXPECT_EQ(tracks[1].end(), c.leadOut);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
  EXPECT_EQ(device.RememberedAddress(), c.leadOut == 330 ? 180 : 0);
}

const std::vector<AnnouncedArea> kTwoTrackAreas = {{-150, 150, 1, 0x01, 1, 0},
                                                   {0, 10, 0, 0x01, 1, 1},
                                                   {10, 150, 1, 0x01, 2, 0},
                                                   {160, 20, 0, 0x01, 2, 1}};

std::vector<AnnouncedArea> WithPostGapArea() {
  std::vector<AnnouncedArea> areas = kTwoTrackAreas;
  areas.push_back({180, 160, 1, 0x01, 2, 1});
  return areas;
}

const DaoCase kDaoCases[] = {
    {"Dev_JVC2010",
     {kE6, kSenseJvc, kSenseJvc, "15 10 00 00 60 00 out 96 GOOD"},
     WithPostGapArea(),
     330,
     {kDaoList, "2A run first -150 blocks 150 commands 15 out GOOD", kDaoList,
      "2A run first 0 blocks 330 commands 34 out GOOD", kTur, kE1}},
    {"Dev_TEAC",
     {kE6, kSenseTeac, kSenseTeac, "15 10 00 00 13 00 out 19 GOOD"},
     WithPostGapArea(),
     330,
     {kDaoList, "2A run first -150 blocks 150 commands 15 out GOOD", kDaoList,
      "2A run first 0 blocks 330 commands 34 out GOOD", kTur, kE1, kE4, kSenseTeac}},
    // No post-gap: the lead-out follows the audio, and a cache flush ends the
    // session.
    {"Dev_TEAC55S",
     {kEc1, kEc0, kE6, kSenseTeac, "15 10 00 00 10 00 out 16 GOOD", "15 10 00 00 0F 00 out 15 GOOD",
      "1A 00 22 00 15 00 in 21 GOOD", "15 10 00 00 15 00 out 21 GOOD"},
     kTwoTrackAreas,
     180,
     {"2A run first -150 blocks 330 commands 19 out GOOD",
      "35 00 00 00 00 00 00 00 00 00 none 0 GOOD"}},
};

INSTANTIATE_TEST_SUITE_P(Variants, JvcTeacDiscAtOnce, ::testing::ValuesIn(kDaoCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The CD-R55S lays the session out in page 22h as medium type 82h with
// 2352-byte blocks and data form 2.
TEST_F(JvcTeacCommands, Teac55sSendsItsDiscAtOncePage) {
  JvcTeacRecorder& device = Open("Dev_TEAC55S");
  CwLayout layout = ShortTwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto sent = Take();
  const Sent* page = Find(sent, "15 10 00 00 15 00");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->data, (Bytes{0x00, 0x82, 0x00, 0x08, 0x04, 0,    0,    0,    0,    0,   0x09,
                               0x30, 0x22, 0x07, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}));
  ASSERT_NO_FATAL_FAILURE(WriteProgram(device));
  ASSERT_TRUE(device.EndDAO(layout));
}

// Reading: D8 of CD-DA blocks, the vendor READ CAPACITY added to the plain
// one, and the vendor commands nothing in the write calls.
TEST_F(JvcTeacCommands, ReadsAndVendorCommands) {
  Dev_TEAC& device = dynamic_cast<Dev_TEAC&>(Open("Dev_TEAC"));
  ASSERT_EQ(device.SetConfig(Config(kSpeedDouble, false), 0), kStatusOk);
  ASSERT_NO_FATAL_FAILURE(WriteTwoBlockTrack(device));
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  Take();
  ASSERT_EQ(device.ReadCDDA(0, 2, 0), kStatusOk);
  EXPECT_EQ(Bytes(device.TransferBuffer(), device.TransferBuffer() + 2352), Bytes(2352, 0));
  EXPECT_EQ(device.GetCapacity(), 332850u + 3u);
  EXPECT_TRUE(device.SendVendorED());
  EXPECT_EQ(device.Load(), kStatusOk);
  EXPECT_EQ(device.ResetWriteState(), kStatusOk);
  EXPECT_EQ(
      Commands(Take()),
      (Lines{"D8 00 00 00 00 00 00 00 00 02 00 00 in 4704 GOOD",
             "25 00 00 00 00 00 00 00 00 80 in 8 GOOD", "25 00 00 00 00 00 00 00 00 00 in 8 GOOD",
             "ED 00 00 00 00 00 00 00 00 00 00 00 out 3 GOOD", "1B 00 00 00 03 00 none 0 GOOD"}));
}

// The CD-R56S writes a track as the page-05 recorders do: its configuration
// in page 31h and page 05 behind a block descriptor, the track page after
// REZERO UNIT, the blocks at the unit's next writable address, a cache flush
// and CLOSE TRACK/SESSION; it reads the disc as the other TEAC units do.
TEST_F(JvcTeacCommands, Teac56sWritesAsThePage05Recorders) {
  JvcTeacRecorder& device = Open("Dev_TEAC56S");
  ASSERT_EQ(device.SetConfig(Config(kSpeedQuad, false), 0), kStatusOk);
  ASSERT_EQ(device.FirstWriteAdress(4, 15, 2, 0), 0);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  uint32_t start = 99;
  EXPECT_EQ(device.GetLastSessionStart(start), 1);
  EXPECT_EQ(start, 0u);
  const auto sent = Take();
  const char* const kSense05 = "1A 00 05 00 44 00 in 68 GOOD";
  const char* const kSense31 = "1A 00 31 00 10 00 in 16 GOOD";
  const char* const kSelect05 = "15 10 00 00 44 00 out 68 GOOD";
  const Lines expected = {"15 10 00 00 10 00 out 16 GOOD",
                          kSelect05,
                          kTrackInfo,
                          "01 00 00 00 00 00 none 0 GOOD",
                          kSense05,
                          kSense31,
                          kSelect05,
                          kTrackInfo,
                          "2A run first 0 blocks 2 commands 1 out GOOD",
                          kSync,
                          "5B 00 02 00 00 01 00 00 00 00 none 0 GOOD",
                          kTur,
                          "43 00 00 00 00 00 00 00 FF 00 in 12 GOOD",
                          "43 00 00 00 00 00 00 80 00 80 in 32768 GOOD"};
  EXPECT_EQ(Commands(sent), expected);
  EXPECT_EQ(Pages(sent[0].data).at(0x31), (Bytes{2, 0})) << "quadruple speed";
  const Bytes& track = sent[6].data;
  EXPECT_EQ(emu::Get24(&track[9]), 2352u);
  EXPECT_EQ(track[12], 0x05);
  EXPECT_EQ(track[14], 0x01) << "track-at-once, no test write";
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

}  // namespace
}  // namespace writer_bench
