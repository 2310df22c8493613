// Golden command sequences of the E-command family's bodies, typed from the
// family's byte lists, against units of the classes' own profiles: the
// configuration pages per class with their speed and test-write fields
// decoded, a track-at-once track from the first writable address to the
// fixation, and disc-at-once by track list and by cue sheet with the list,
// the block descriptor and the BCD cue sheet decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "platform/emu/dialect.h"
#include "tests/devlib/dynamic_type.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

class ECommandCommands : public ModelCommandBench {
 protected:
  ECommandRecorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<ECommandRecorder&>(OpenModel(className, faults));
  }

  // The program area of TwoTracks as the engine sends it: the tracks and
  // the pregap between them, 27 blocks a write.
  static void WriteProgramArea(ECommandRecorder& device) {
    for (int32_t at = 0; at < 3150; at += 27) {
      const auto count = static_cast<uint32_t>(std::min(27, 3150 - at));
      std::memset(device.TransferBuffer(), 0, count * 2352);
      ASSERT_EQ(device.Write_1(static_cast<uint32_t>(at), count, 1, 2352), kStatusOk) << at;
    }
  }

  // The written disc's tracks: start of each and the lead-out.
  void ExpectTwoTracksOnTheDisc() {
    const emu::Medium& m = unit_->medium();
    ASSERT_EQ(m.tracks.size(), 2u);
    EXPECT_EQ(m.tracks[0].start, 0);
    EXPECT_EQ(m.tracks[0].length, 1000);
    EXPECT_EQ(m.tracks[1].pregap, 1000);
    EXPECT_EQ(m.tracks[1].start, 1150);
    EXPECT_EQ(m.tracks[1].end(), 3150);
    EXPECT_EQ(m.status(), emu::DiscStatus::Complete);
  }
};

// Every driver number of the family makes its class, the Kodak 225's
// number the CDD521's, with the class's fastest reading speed: only the
// CDD521 answers 0; the CDD522 derives from it but keeps the recorder base's
// answer.
TEST_F(ECommandCommands, EveryDriverNumberMakesItsClass) {
  const struct {
    int driver;
    const std::type_info* type;
    int32_t maxReadSpeed;
  } cases[] = {
      {1, &typeid(Dev_Yamaha100), 1},    {2, &typeid(Dev_IMS521), 0},
      {3, &typeid(Dev_Plasmon), 1},      {4, &typeid(Dev_IMS521), 0},
      {9, &typeid(Dev_HP4020), 2},       {13, &typeid(Dev_Panasonic), 2},
      {14, &typeid(Dev_HP6020), 6},      {22, &typeid(Dev_IMS522), 1},
      {24, &typeid(Dev_RicohRO1420), 1},
  };
  const auto rows = drivers::DeviceClassRows();
  for (const auto& c : cases) {
    const drivers::DeviceClassRow& row = rows[static_cast<size_t>(c.driver)];
    ASSERT_NE(row.create, nullptr) << c.driver;
    const std::unique_ptr<ScsiDevice> device = row.create(aspi_);
    ASSERT_TRUE(device);
    EXPECT_EQ(devlib_test::DynamicType(*device), *c.type) << c.driver;
    EXPECT_EQ(device->GetMaxReadSpeed(), c.maxReadSpeed) << c.driver;
  }
}

// One track-at-once track of two blocks, flushed.
void WriteTwoBlocks(ECommandRecorder& device) {
  ASSERT_EQ(device.SetConfig(ModelCommandBench::Config(kSpeedSingle, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
}

// E7h opens and closes the tray; E5h gives the track record the class
// keeps as it stands (the Plasmon class two blocks longer).
TEST_F(ECommandCommands, TrayAndTrackRecord) {
  ECommandRecorder& device = Open("Dev_Plasmon");
  ASSERT_NO_FATAL_FAILURE(WriteTwoBlocks(device));
  Take();
  ASSERT_EQ(device.SelectTrack(1), kStatusOk);
  EXPECT_EQ(Commands(Take()), (Lines{"E5 00 00 00 00 01 00 00 13 00 in 19 GOOD"}));
  const uint8_t* record = device.SelectedTrack();
  EXPECT_EQ(record[kSelectedLastTrack], 1);
  EXPECT_EQ(emu::Get32(record + kSelectedStart), 0u);
  EXPECT_EQ(emu::Get32(record + kSelectedLength), 2u + emu::kRunOutBlocks + 2u);
  ASSERT_EQ(device.Eject(), kStatusOk);
  EXPECT_TRUE(unit_->trayOpen());
  ASSERT_EQ(device.Load(), kStatusOk);
  EXPECT_FALSE(unit_->trayOpen());
  EXPECT_EQ(Commands(Take()), (Lines{"E7 00 00 00 00 00 00 00 01 00 none 0 GOOD",
                                     "E7 00 00 00 00 00 00 00 00 00 none 0 GOOD"}));
}

// The IMS class clears the record when the unit refuses E5h.
TEST_F(ECommandCommands, ImsTrackRecordIsClearedWhenRefused) {
  ECommandRecorder& device = Open("Dev_IMS521", {"op E5 #2 check 5/24/00"});
  ASSERT_NO_FATAL_FAILURE(WriteTwoBlocks(device));
  ASSERT_EQ(device.SelectTrack(1), kStatusOk);
  const uint8_t* record = device.SelectedTrack();
  EXPECT_EQ(emu::Get32(record + kSelectedLength), 2u + emu::kRunOutBlocks);
  EXPECT_NE(device.SelectTrack(1), kStatusOk);
  EXPECT_TRUE(std::all_of(record, record + kSelectedTrackLength, [](uint8_t b) { return b == 0; }));
}

// The IMS classes look sessions up like tracks: a descriptor per session
// number, the last session's holding its first track and start address.
TEST_F(ECommandCommands, ImsSessionTableFromTheSessionAnswer) {
  ECommandRecorder& device = Open("Dev_IMS521");
  ASSERT_NO_FATAL_FAILURE(WriteTwoBlocks(device));
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  Take();
  ASSERT_EQ(device.ReadTOC(kTocFormatSessions, 0), kStatusOk);
  const auto answer = Take();
  ASSERT_EQ(answer.size(), 1u);
  const uint8_t* table = device.SessionCache();
  EXPECT_EQ(table[2], 1);
  EXPECT_EQ(table[3], 2);
  EXPECT_EQ(table[4 + 2], 1);
  EXPECT_EQ(emu::Get32(&table[4 + 4]), 0u);
  EXPECT_EQ(table[4 + 8 + 2], 2);
  EXPECT_EQ(table[4 + 8 * 99 + 2], 100);
}

struct ConfigCase {
  const char* className;
  uint16_t code;
  int flag;
  Lines expected;
  // The bytes of the last list sent that carry speed and test write, and
  // what they must hold.
  std::vector<std::pair<size_t, uint8_t>> fields;
  int unitSpeed;  // the factor the unit writes at afterwards
};

class ECommandSetConfig : public ECommandCommands,
                          public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ECommandSetConfig, SendsTheClasssPagesWithSpeedAndTestWrite) {
  const ConfigCase& c = GetParam();
  ECommandRecorder& device = Open(c.className);
  CwConfig config = Config(c.code, true);
  config.trackBytes[kTrackNumberByte] = 3;
  config.mediumFlags[kMediumAudioFlag] = 1;
  ASSERT_EQ(device.SetConfig(config, c.flag), kStatusOk);
  const auto sent = Take();
  ASSERT_GT(sent.size(), c.expected.size());
  EXPECT_EQ(Commands(std::vector<Sent>(sent.begin(), sent.begin() + c.expected.size())),
            c.expected);
  const Bytes& list = sent[c.expected.size() - 1].data;
  for (const auto& [at, value] : c.fields) {
    ASSERT_LT(at, list.size());
    EXPECT_EQ(list[at], value) << "byte " << at;
  }
  EXPECT_EQ(unit_->pages().writeKbps(), c.unitSpeed * 176);
  CwConfig back;
  ASSERT_EQ(device.GetConfig(0, back), kStatusOk);
  EXPECT_EQ(back.testWrite, 1);
  EXPECT_EQ(back.blockSize, 2352);
  // The simulation asked for was read back after the pages, as GetConfig
  // reads it.
  EXPECT_EQ(Commands(std::vector<Sent>(sent.begin() + c.expected.size(), sent.end())),
            Commands(Take()));
}

const char* const kPlasmonSense = "5A 00 3F 00 00 00 00 01 DF 00 in 479 GOOD";
const char* const kHpSense = "5A 00 3F 00 00 00 00 01 FD 00 in 509 GOOD";
const char* const kRicohSense = "1A 00 31 00 10 00 in 16 GOOD";
const char* const kRicohSelect16 = "15 00 00 00 10 00 out 16 GOOD";

const ConfigCase kConfigCases[] = {
    // Page 23h at 16 in the first select of 24 bytes (of the 479 sent), then
    // 48 bytes of the answer sent back; 4x as 4.
    {"Dev_Plasmon",
     kSpeedQuad,
     0,
     {kPlasmonSense, "55 00 00 00 00 00 00 00 18 00 out 479 GOOD", kPlasmonSense,
      "55 00 00 00 00 00 00 00 30 00 out 479 GOOD"},
     {{0, 0}, {1, 0}, {13, 0x00}, {14, 0x09}, {15, 0x30}, {18, 4}, {77, 1}},
     4},
    // With the flag the track page at 48 goes too: mode bits and audio flag
    // at 51, the track number at 52.
    {"Dev_Plasmon",
     kSpeedDouble,
     1,
     {kPlasmonSense, "55 00 00 00 00 00 00 00 18 00 out 479 GOOD", kPlasmonSense,
      "55 00 00 00 00 00 00 00 52 00 out 479 GOOD"},
     {{18, 2}, {51, 0x04}, {52, 3}, {76, 2}, {77, 1}},
     2},
    // The CDD521 sends 2 in the speed byte and writes at single speed.
    {"Dev_IMS521",
     kSpeedSingle,
     0,
     {"55 10 00 00 00 00 00 00 18 00 out 24 GOOD"},
     {{7, 8}, {14, 0x09}, {15, 0x30}, {16, 0x23}, {17, 6}, {18, 2}, {19, 1}},
     1},
    {"Dev_IMS522",
     kSpeedSingle,
     0,
     {"55 10 00 00 00 00 00 00 18 00 out 24 GOOD"},
     {{16, 0x23}, {18, 1}, {19, 1}},
     1},
    // Write speed 2 at 18, read speed 2 at 20.
    {"Dev_HP6020",
     kSpeedDouble,
     0,
     {kHpSense, "55 10 00 00 00 00 00 00 18 00 out 24 GOOD"},
     {{7, 8}, {16, 0x23}, {17, 6}, {18, 2}, {19, 1}, {20, 2}},
     2},
    // With the flag page 21h at 24: audio and track number 3.
    {"Dev_HP6020",
     kSpeedSingle,
     1,
     {kHpSense, "55 10 00 00 00 00 00 00 28 00 out 40 GOOD"},
     {{18, 1}, {20, 1}, {24, 0x21}, {25, 0x0E}, {27, 0x04}, {28, 3}},
     1},
    // 4 at 18 for quadruple speed; the unit's nearest lower speed is 2x.
    {"Dev_HP4020",
     kSpeedQuad,
     0,
     {kHpSense, "55 10 00 00 00 00 00 00 18 00 out 24 GOOD"},
     {{18, 4}, {19, 1}, {20, 0}},
     2},
    // Page 31h: 2x in the high nibble, test write in the low one.
    {"Dev_RicohRO1420",
     kSpeedDouble,
     0,
     {kRicohSense, kRicohSelect16},
     {{3, 8}, {10, 0x09}, {11, 0x30}, {12, 0x31}, {13, 2}, {15, 0x21}},
     2},
    // With the flag: first without it, then page 21h with 4 for audio blocks.
    {"Dev_RicohRO1420",
     kSpeedSingle,
     1,
     {kRicohSense, kRicohSelect16, kRicohSense, "15 00 00 00 1C 00 out 28 GOOD"},
     {{12, 0x21}, {13, 0x0E}, {15, 4}},
     1},
    // Page 20h with the speed, page 23h with bit 0 and the test-write bit 1.
    {"Dev_Panasonic",
     kSpeedDouble,
     0,
     {"1A 00 3F 00 6C 00 in 108 GOOD", "15 10 00 00 14 00 out 20 GOOD"},
     {{0, 0}, {3, 8}, {12, 0x20}, {13, 2}, {14, 2}, {16, 0x23}, {17, 2}, {19, 0x03}},
     2},
    // Byte 71: speed code 2 in the high nibble, test write in the low one.
    {"Dev_Yamaha100",
     kSpeedQuad,
     0,
     {"1A 00 3F 00 FF 00 in 255 GOOD", "15 10 00 00 50 00 out 80 GOOD"},
     {{0, 0}, {71, 0x21}, {75, 0}},
     4},
};

INSTANTIATE_TEST_SUITE_P(Classes, ECommandSetConfig, ::testing::ValuesIn(kConfigCases),
                         [](const auto& info) {
                           return std::string(info.param.className) + "_flag" +
                                  std::to_string(info.param.flag);
                         });

struct TrackCase {
  const char* className;
  Lines expected;  // first writable address, track, two blocks, flush, fixation
};

class ECommandTrack : public ECommandCommands, public ::testing::WithParamInterface<TrackCase> {};

TEST_P(ECommandTrack, WritesAndClosesATrackAtOnce) {
  const TrackCase& c = GetParam();
  ECommandRecorder& device = Open(c.className);
  ASSERT_EQ(device.SetConfig(Config(kSpeedSingle, false), 0), kStatusOk);
  Take();
  EXPECT_EQ(device.FirstWriteAdress(4, 15, 0, 1), 0);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2 * 2352);
  ASSERT_EQ(device.Write_1(0, 2, 0, 2352), kStatusOk);
  ASSERT_EQ(device.Flush(1, 1, 1, 2, 4, 1), kStatusOk);
  ASSERT_EQ(device.Fixation(4, 15, 0, 1), kStatusOk);
  EXPECT_EQ(Commands(Take()), c.expected);
  const emu::Medium& m = unit_->medium();
  ASSERT_EQ(m.tracks.size(), 1u);
  EXPECT_EQ(m.tracks[0].start, 0);
  // Two blocks and the run-out; the disc closed for good.
  EXPECT_EQ(m.tracks[0].length, 2 + emu::kRunOutBlocks);
  EXPECT_EQ(m.status(), emu::DiscStatus::Complete);
}

// The fixation names audio as track mode 0: the adapter's 15 would carry the
// "leave open" bit 8 along.
const char* const kCloseAudio = "E9 04 00 00 00 00 00 00 00 00 none 0 GOOD";

const TrackCase kTrackCases[] = {
    // P: E2 with track number and kind | mode, E6 with the same type.
    {"Dev_Plasmon",
     {"E2 00 01 0F 00 00 00 00 06 00 in 6 GOOD", "E6 00 00 00 00 00 0F 00 00 00 out 0 GOOD",
      "2A run first 0 blocks 2 commands 1 out GOOD", kSync, kCloseAudio}},
    // I: type 4 for audio; the configuration with 2352-byte blocks first.
    {"Dev_IMS522",
     {"E2 00 00 04 00 00 00 00 06 00 in 6 GOOD", "5A 00 23 00 00 00 00 00 18 00 in 24 GOOD",
      "55 10 00 00 00 00 00 00 18 00 out 24 GOOD", "E6 00 00 00 00 00 04 00 00 00 out 0 GOOD",
      "2A run first 0 blocks 2 commands 1 out GOOD", kSync, kCloseAudio}},
    // R: the configuration with the track page, WRITE(6), the fixation after
    // a look at the test-write flag.
    {"Dev_RicohRO1420",
     {"E2 00 01 0F 00 00 00 00 06 00 in 6 GOOD", kRicohSense, kRicohSense, kRicohSelect16,
      kRicohSense, "15 00 00 00 1C 00 out 28 GOOD", "E6 00 00 00 00 00 04 00 00 00 out 0 GOOD",
      "0A run first 0 blocks 2 commands 1 out GOOD", kSync, kRicohSense,
      "E9 00 00 00 00 00 00 00 00 00 none 0 GOOD"}},
    // Panasonic: track status, its pages for a new track, E2 to write it,
    // WRITE(6), E3 to close.
    {"Dev_Panasonic",
     {"E9 00 00 00 00 00 00 00 0C 40 in 12 GOOD", "E9 00 00 00 00 00 00 00 0C 40 in 12 GOOD",
      "1A 00 3F 00 6C 00 in 108 GOOD", "15 10 00 00 1C 00 out 28 GOOD",
      "E2 00 00 00 01 01 00 00 00 40 none 0 GOOD", "0A run first 0 blocks 2 commands 1 out GOOD",
      kSync, "E3 00 00 00 00 00 00 00 00 00 none 0 GOOD"}},
    // Y: E2 with the kind and mode, E6 as P, WRITE(10) with its address.
    {"Dev_Yamaha100",
     {"E2 00 00 0F 00 00 00 00 06 00 in 6 GOOD", "E6 00 00 00 00 00 0F 00 00 00 out 0 GOOD",
      "2A run first 0 blocks 2 commands 1 out GOOD", kSync, kCloseAudio}},
};

INSTANTIATE_TEST_SUITE_P(Classes, ECommandTrack, ::testing::ValuesIn(kTrackCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The Panasonic unit's pages for a new track: 2352-byte blocks, page 23h
// with bit 0 set, page 24h with the fixed 12345h.
TEST_F(ECommandCommands, PanasonicTrackPagesAsItsUnitTakesThem) {
  ECommandRecorder& device = Open("Dev_Panasonic");
  ASSERT_EQ(device.SetConfig(Config(kSpeedSingle, false), 0), kStatusOk);
  Take();
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  const auto sent = Take();
  ASSERT_EQ(sent.size(), 4u);
  Bytes list = sent[2].data;
  ASSERT_EQ(list.size(), 28u);
  EXPECT_EQ(list[15] & 0x0F, 0x01) << "bit 0 set, no test write";
  list[15] = 0;
  const Bytes want = {0, 0, 0,    8,  0, 0, 0, 0, 0, 0x00, 0x09, 0x30, 0x23, 2,
                      0, 0, 0x24, 10, 0, 0, 0, 0, 0, 0,    0x00, 0x01, 0x23, 0x45};
  EXPECT_EQ(list, want);
}

// Sees the data of every block write on its way to the unit.
class WireSpy final : public emu::Dialect {
 public:
  explicit WireSpy(Bytes& seen) : seen_(&seen) {}
  bool Execute(emu::Unit&, emu::Command& c) override {
    if ((c.cdb[0] == 0x2A || c.cdb[0] == 0x0A) && c.data != nullptr)
      seen_->assign(c.data, c.data + c.length);
    return false;
  }

 private:
  Bytes* seen_;
};

struct OrderCase {
  const char* className;
  bool swapped;  // the unit takes its samples high byte first
  bool readsCdda;
};

class ECommandSampleOrder : public ECommandCommands,
                            public ::testing::WithParamInterface<OrderCase> {};

// The IMS and Ricoh units take (and give) samples high byte first; every
// unit keeps the disc in the CD's own order, and the class's CD-DA read
// gives back what went in.
TEST_P(ECommandSampleOrder, AudioCrossesInTheUnitsOrderAndLandsInTheCds) {
  const OrderCase& c = GetParam();
  ECommandRecorder& device = Open(c.className);
  Bytes wire;
  unit_->AddDialect(std::make_unique<WireSpy>(wire));
  ASSERT_EQ(device.SetConfig(Config(kSpeedSingle, false), 0), kStatusOk);
  ASSERT_EQ(device.FirstWriteAdress(4, 15, 0, 1), 0);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 1, 0, 1), kStatusOk);
  const Bytes audio = AudioBlock(1, 0);
  std::memcpy(device.TransferBuffer(), audio.data(), audio.size());
  ASSERT_EQ(device.Write_1(0, 1, 0, 2352), kStatusOk);
  Bytes expectedOnWire = audio;
  if (c.swapped) {
    for (size_t i = 0; i + 1 < expectedOnWire.size(); i += 2)
      std::swap(expectedOnWire[i], expectedOnWire[i + 1]);
  }
  EXPECT_EQ(wire, expectedOnWire);
  EXPECT_EQ(unit_->ReadBlock(0), audio);
  if (c.readsCdda) {
    ASSERT_EQ(device.ReadCDDA(0, 1, 0), kStatusOk);
    EXPECT_EQ(Bytes(device.TransferBuffer(), device.TransferBuffer() + 2352), audio);
  }
}

const OrderCase kOrderCases[] = {
    {"Dev_Plasmon", false, false},   {"Dev_IMS521", true, true},     {"Dev_HP4020", true, true},
    {"Dev_RicohRO1420", true, true}, {"Dev_Panasonic", false, true}, {"Dev_Yamaha100", false, true},
};

INSTANTIATE_TEST_SUITE_P(Classes, ECommandSampleOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.className); });

struct ListCase {
  const char* className;
  const char* write;  // the opcode of the unit's writes
};

class ECommandTrackList : public ECommandCommands,
                          public ::testing::WithParamInterface<ListCase> {};

TEST_P(ECommandTrackList, AnnouncesTheTracksAndWritesLeadInPregapAndLeadOut) {
  const ListCase& c = GetParam();
  ECommandRecorder& device = Open(c.className);
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto prepared = Take();
  const std::string op = c.write;
  EXPECT_EQ(Commands(prepared),
            (Lines{"EE 00 00 00 00 00 00 00 04 00 in 4 GOOD", "15 10 00 00 0C 00 out 12 GOOD",
                   "ED 00 00 00 00 00 11 00 28 00 out 40 GOOD",
                   // 225 runs of 20 lead-in blocks, then the first pregap
                   // in 10 runs of 15.
                   op + " run first -4650 blocks 4650 commands 235 out GOOD"}));
  EXPECT_EQ(prepared[1].data, (Bytes{0x00, 0xA8, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x09, 0x30}));
  const Bytes& list = prepared[2].data;
  ASSERT_EQ(list.size(), 40u);
  for (int t = 0; t < 2; ++t) {
    const uint8_t* r = &list[20 * t];
    EXPECT_EQ(r[1], 0x14);
    EXPECT_EQ(r[2], 0x00) << "audio";
    EXPECT_EQ(emu::Get32(r + 12), t == 0 ? 0u : 1150u);
    EXPECT_EQ(emu::Get32(r + 16), t == 0 ? 1000u : 3150u);
  }
  EXPECT_EQ(device.LeadOutBlocks(), emu::kFirstLeadOutBlocks);
  ASSERT_NO_FATAL_FAILURE(WriteProgramArea(device));
  Take();
  ASSERT_TRUE(device.EndDAO(layout));
  EXPECT_EQ(Commands(Take()),
            (Lines{op + " run first 3150 blocks 6750 commands 338 out GOOD", kSync}));
  ExpectTwoTracksOnTheDisc();
}

const ListCase kListCases[] = {
    {"Dev_IMS522", "2A"},
    {"Dev_HP6020", "2A"},
    {"Dev_HP4020", "2A"},
    {"Dev_RicohRO1420", "0A"},
};

INSTANTIATE_TEST_SUITE_P(Classes, ECommandTrackList, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.className); });

// The Yamaha CDR100: page 32h for disc-at-once, the cue sheet with BCD track
// numbers and times, E6 to begin, the first pregap from -150; the unit makes
// lead-in and lead-out and closes the session on the flush.
TEST_F(ECommandCommands, Yamaha100SendsABcdCueSheetAndThePregap) {
  ECommandRecorder& device = Open("Dev_Yamaha100");
  CwLayout layout = TwoTracks();
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const auto prepared = Take();
  EXPECT_EQ(Commands(prepared),
            (Lines{"15 10 00 00 14 00 out 20 GOOD", "EA 00 00 00 00 00 00 00 30 00 out 48 GOOD",
                   "E6 00 00 00 00 00 00 00 00 00 none 0 GOOD",
                   "2A run first -150 blocks 150 commands 15 out GOOD"}));
  EXPECT_EQ(prepared[0].data,
            (Bytes{0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x32, 6, 0, 4, 0, 0, 0, 0}));
  struct Entry {
    uint8_t control, tno, index, form, vendor;
    int32_t lba;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> entries;
  const Bytes& sheet = prepared[1].data;
  for (size_t at = 0; at + 8 <= sheet.size(); at += 8) {
    const uint8_t* e = &sheet[at];
    for (int k = 5; k < 8; ++k)
      EXPECT_TRUE(emu::IsBcd(e[k])) << "entry " << at / 8;
    entries.push_back(
        {e[0], e[1], e[2], e[3], e[4],
         emu::MsfToLba({emu::FromBcd(e[5]), emu::FromBcd(e[6]), emu::FromBcd(e[7])})});
  }
  // The first track's index 0 is the pregap the host writes from -150.
  const std::vector<Entry> want = {
      {0x01, 0x00, 0, 2, 0, -150}, {0x01, 0x01, 0, 0, 0, -150}, {0x01, 0x01, 1, 0, 0, 0},
      {0x01, 0x02, 0, 0, 0, 1000}, {0x01, 0x02, 1, 0, 0, 1150}, {0x01, 0xAA, 1, 0, 0, 3150},
  };
  EXPECT_EQ(entries, want);
  ASSERT_NO_FATAL_FAILURE(WriteProgramArea(device));
  Take();
  ASSERT_TRUE(device.EndDAO(layout));
  EXPECT_EQ(Commands(Take()), (Lines{kSync}));
  ExpectTwoTracksOnTheDisc();
}

}  // namespace
}  // namespace writer_bench
