// What the E-command recorders do where their units or layouts go wrong: a
// track list too long for its one-byte length is refused before any
// command, failures with a sense key are never taken for success, a unit
// that keeps answering busy is waited for only so long on the clock, each
// object keeps its own disc-at-once state, the first pregap is silence; and
// what the emulated units refuse (and record) of a host that breaks their
// rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/models/ecommand/ecommand_classes.h"
#include "platform/emu/unit_config.h"
#include "tests/devlib/models/model_command_bench.h"

namespace writer_bench {
namespace {

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

CwLayout AudioTracks(int count) {
  CwLayout layout;
  layout.trackCount = static_cast<int16_t>(count);
  layout.discType = 1;
  long start = 0;
  for (int i = 0; i < count; ++i) {
    layout.tracks[i] = CwTrackEntry(i + 1, kModeAudio, Msf::OfFrames(start), 300, i ? 150 : 0);
    start += 300 + 150;
  }
  return layout;
}

class ECommandFaults : public ModelCommandBench {
 protected:
  ECommandRecorder& Open(const char* className, std::initializer_list<const char*> faults = {}) {
    return dynamic_cast<ECommandRecorder&>(OpenModel(className, faults));
  }
};

class ECommandTrackListLength : public ECommandFaults,
                                public ::testing::WithParamInterface<const char*> {};

// Thirteen records are 260 bytes, which the list's length byte cannot say.
TEST_P(ECommandTrackListLength, ThirteenTracksAreRefusedBeforeAnyCommand) {
  ECommandRecorder& device = Open(GetParam());
  CwLayout layout = AudioTracks(13);
  EXPECT_FALSE(device.PrepareDAO(layout, 0));
  EXPECT_TRUE(Take().empty());
  EXPECT_NE(device.GetErrorText().find("13 tracks"), std::string::npos) << device.GetErrorText();
}

TEST_P(ECommandTrackListLength, TwelveTracksFillTheLengthByte) {
  ECommandRecorder& device = Open(GetParam());
  CwLayout layout = AudioTracks(12);
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const Lines commands = Commands(Take());
  ASSERT_GE(commands.size(), 3u);
  EXPECT_EQ(commands[2], "ED 00 00 00 00 00 11 00 F0 00 out 240 GOOD");
}

INSTANTIATE_TEST_SUITE_P(Classes, ECommandTrackListLength,
                         ::testing::Values("Dev_IMS522", "Dev_HP6020", "Dev_HP4020",
                                           "Dev_RicohRO1420"),
                         [](const auto& info) { return std::string(info.param); });

struct SenseCase {
  const char* className;
  const char* fault;
  bool success;
};

class ECommandSense : public ECommandFaults, public ::testing::WithParamInterface<SenseCase> {};

// The Panasonic unit's bare CHECK CONDITION after a write and the IMS units'
// "nothing cached" count as done only when their sense key says no error
// (or a recovered one); a medium or request error with the same additional
// sense is a failure.
TEST_P(ECommandSense, OnlyAHarmlessSenseKeyCountsAsSuccess) {
  const SenseCase& c = GetParam();
  ECommandRecorder& device = Open(c.className, {c.fault});
  std::memset(device.TransferBuffer(), 0, 2352);
  const uint16_t status = std::string(c.fault).starts_with("op 35") ? device.Flush(1, 1, 1, 0, 4, 1)
                                                                    : device.Write_1(0, 1, 0, 2352);
  EXPECT_EQ(status == kStatusOk, c.success) << c.fault;
}

const SenseCase kSenseCases[] = {
    {"Dev_Panasonic", "op 0A check 3/00/00", false},
    {"Dev_Panasonic", "op 0A check 5/00/00", false},
    {"Dev_Panasonic", "op 0A check 1/00/00", true},
    {"Dev_Panasonic", "op 0A check 1/0C/00", false},
    // A unit that no longer answers leaves no sense at all: not a success.
    {"Dev_Panasonic", "op 0A vanish", false},
    {"Dev_IMS521", "op 35 check 5/34/00", false},
    {"Dev_IMS521", "op 35 check 4/34/00", false},
    {"Dev_IMS521", "op 35 check 0/34/00", true},
    {"Dev_IMS521", "op 35 vanish", false},
    {"Dev_Plasmon", "op 35 check 0/34/00", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ECommandSense, ::testing::ValuesIn(kSenseCases),
                         [](const auto& info) {
                           std::string name =
                               std::string(info.param.className) + "_" + std::to_string(info.index);
                           return name;
                         });

// The CDR100 answers sense key 9 while it cannot take blocks yet: they go to
// it again after a short pause, and not for ever.
TEST_F(ECommandFaults, Yamaha100SendsABusyWriteAgainForABoundedTime) {
  ECommandRecorder& device = Open("Dev_Yamaha100", {"op 2A check 9/00/00 times 3"});
  ASSERT_EQ(device.SetConfig(Config(kSpeedSingle, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 1, 0, 1), kStatusOk);
  Take();
  const uint64_t before = clock_.NowMs();
  std::memset(device.TransferBuffer(), 0, 2352);
  EXPECT_EQ(device.Write_1(0, 1, 0, 2352), kStatusOk);
  const Lines busy = Lines(3, "2A 00 00 00 00 00 00 00 01 00 out 2352 CHECK 9/00/00");
  EXPECT_EQ(Commands(Take()), Join(busy, {"2A run first 0 blocks 1 commands 1 out GOOD"}));
  EXPECT_EQ(clock_.NowMs() - before, 3 * kLongWritePauseMs);
}

TEST_F(ECommandFaults, Yamaha100GivesUpOnAUnitThatStaysBusy) {
  ECommandRecorder& device = Open("Dev_Yamaha100", {"op 2A check 9/00/00 times 100000"});
  const uint64_t before = clock_.NowMs();
  EXPECT_NE(device.Write_1(0, 1, 0, 2352), kStatusOk);
  EXPECT_EQ(device.SenseKey(), 9);
  EXPECT_EQ(Commands(Take()).size(), static_cast<size_t>(kLongWriteResends + 1));
  EXPECT_EQ(clock_.NowMs() - before, uint64_t{kLongWriteResends} * kLongWritePauseMs);
}

// A lead-in write that fails ends the preparation with that write's error,
// after a cache flush whose own answer does not replace it.
TEST_F(ECommandFaults, AFailedLeadInWriteKeepsItsErrorAfterTheFlush) {
  ECommandRecorder& device = Open("Dev_IMS522", {"op 2A #5 check 3/0C/00", "op 35 check 5/2C/00"});
  CwLayout layout = AudioTracks(2);
  EXPECT_FALSE(device.PrepareDAO(layout, 0));
  const Lines commands = Commands(Take());
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2].substr(0, 2), "2A");
  EXPECT_EQ(commands.back(), "35 00 00 00 00 00 00 00 00 00 none 0 CHECK 5/2C/00");
  EXPECT_NE(device.GetErrorText().find("2a, 0c, 00"), std::string::npos) << device.GetErrorText();
}

// Swap-from address and lead-out length belong to the object that prepared
// the write; another object of the class never sees them.
TEST_F(ECommandFaults, DiscAtOnceStateIsPerObject) {
  ECommandRecorder& device = Open("Dev_HP6020");
  Dev_HP6020 other(aspi_);
  // A data track first: the samples are swapped from the audio track on.
  CwLayout layout = AudioTracks(2);
  layout.tracks[0].mode = kModeData1;
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  EXPECT_EQ(device.SwapFrom(), 450);
  EXPECT_EQ(device.LeadOutBlocks(), emu::kFirstLeadOutBlocks);
  EXPECT_EQ(other.SwapFrom(), 0);
  EXPECT_EQ(other.LeadOutBlocks(), 0);
}

class ECommandFirstPregap : public ECommandFaults,
                            public ::testing::WithParamInterface<const char*> {};

// The two seconds before the first track are silence, whatever the lead-in
// left in the transfer buffer (its blocks carry their times).
TEST_P(ECommandFirstPregap, IsSilent) {
  ECommandRecorder& device = Open(GetParam());
  CwLayout layout = AudioTracks(1);
  ASSERT_TRUE(device.PrepareDAO(layout, 0));
  const std::vector<uint8_t> silence(2352, 0);
  for (int32_t lba = -150; lba < 0; ++lba)
    ASSERT_EQ(unit_->ReadBlock(lba), silence) << lba;
}

INSTANTIATE_TEST_SUITE_P(Classes, ECommandFirstPregap,
                         ::testing::Values("Dev_IMS522", "Dev_RicohRO1420", "Dev_Yamaha100"),
                         [](const auto& info) { return std::string(info.param); });

// A units file names an E-command unit by its class's profile or by the
// model's own name; a name the family does not have is refused.
TEST(ECommandUnitsFile, NamesTheModelByProfileOrByName) {
  std::string error;
  const auto units = emu::ParseUnits(
      "[unit]\nprofile = Dev_HP6020\n[unit]\ntarget = 1\ndialect = ecommand\necommand_unit = "
      "ro1420\n",
      "/", &error);
  ASSERT_TRUE(units) << error;
  EXPECT_EQ((*units)[0].ecommandUnit, "hp6020");
  EXPECT_EQ((*units)[0].dialect, "ecommand");
  EXPECT_EQ((*units)[1].ecommandUnit, "ro1420");
  EXPECT_FALSE(emu::ParseUnits("[unit]\necommand_unit = cdd3600\n", "/", &error));
}

// The units refuse what breaks their rules, with the sense such a unit
// gives, and the emulator records each refusal.
class ECommandUnitRules : public ECommandFaults {
 protected:
  void SetUp() override { expectViolations_ = true; }

  void ExpectRefused(ScsiDevice& device, uint8_t key, uint8_t asc, const std::string& what) {
    EXPECT_EQ(device.SenseKey(), key);
    EXPECT_EQ(device.SenseAsc(), asc);
    ASSERT_FALSE(unit_->violations().empty());
    EXPECT_NE(unit_->violations().back().what.find(what), std::string::npos)
        << unit_->violations().back().what;
  }

  // 2352-byte blocks, as the track list needs them.
  static void RawBlocks(ScsiDevice& device) {
    const uint8_t list[12] = {0x00, 0xA8, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
    std::memcpy(device.TransferBuffer(), list, sizeof list);
    const uint8_t select[6] = {0x15, 0x10, 0, 0, 12, 0};
    ASSERT_EQ(device.ExecCmd(select, 12, kDataOut), kStatusOk);
  }

  static void Record(uint8_t* r, uint32_t start, uint32_t end) {
    std::memset(r, 0, 20);
    r[1] = 0x14;
    emu::Put32(r + 12, start);
    emu::Put32(r + 16, end);
  }
};

TEST_F(ECommandUnitRules, ATrackListOfTheWrongLengthIsRefused) {
  ECommandRecorder& device = Open("Dev_IMS522");
  ASSERT_NO_FATAL_FAILURE(RawBlocks(device));
  Record(device.TransferBuffer(), 0, 1000);
  const uint8_t cdb[10] = {0xED, 0, 0, 0, 0, 0, 0x11, 0, 40, 0};
  EXPECT_NE(device.ExecCmd(cdb, 20, kDataOut), kStatusOk);
  ExpectRefused(device, 5, 0x1A, "track list of 40 bytes");
}

TEST_F(ECommandUnitRules, ATrackListWhoseTimesDoNotRiseIsRefused) {
  ECommandRecorder& device = Open("Dev_RicohRO1420");
  ASSERT_NO_FATAL_FAILURE(RawBlocks(device));
  Record(device.TransferBuffer(), 0, 1000);
  Record(device.TransferBuffer() + 20, 900, 2000);
  const uint8_t cdb[10] = {0xED, 0, 0, 0, 0, 0, 0x11, 0, 40, 0};
  EXPECT_NE(device.ExecCmd(cdb, 40, kDataOut), kStatusOk);
  ExpectRefused(device, 5, 0x26, "record 1 from 900");
}

TEST_F(ECommandUnitRules, AWriteOffTheUnitsPositionIsRefused) {
  ECommandRecorder& device = Open("Dev_Plasmon");
  ASSERT_EQ(device.SetConfig(Config(kSpeedSingle, false), 0), kStatusOk);
  ASSERT_EQ(device.WriteTrack(4, 15, 1, 0, 0, 2, 0, 1), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2352);
  EXPECT_NE(device.Write_1(150, 1, 0, 2352), kStatusOk);
  ExpectRefused(device, 5, 0x21, "write at 150 where the unit stands at 0");
}

TEST_F(ECommandUnitRules, AWriteWithNoTrackBegunIsRefused) {
  ECommandRecorder& device = Open("Dev_IMS521");
  ASSERT_EQ(device.SetConfig(Config(kSpeedSingle, false), 0), kStatusOk);
  std::memset(device.TransferBuffer(), 0, 2352);
  EXPECT_NE(device.Write_1(0, 1, 0, 2352), kStatusOk);
  ExpectRefused(device, 5, 0x2C, "no track begun");
}

TEST_F(ECommandUnitRules, ACueSheetWhoseTimesDoNotRiseIsRefused) {
  ECommandRecorder& device = Open("Dev_Yamaha100");
  const uint8_t page[20] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0x00, 0x08, 0x00, 0x32, 6, 0, 4};
  std::memcpy(device.TransferBuffer(), page, sizeof page);
  const uint8_t select[6] = {0x15, 0x10, 0, 0, 20, 0};
  ASSERT_EQ(device.ExecCmd(select, 20, kDataOut), kStatusOk);
  // Track 2's index 1 before its index 0.
  const uint8_t sheet[48] = {
      0x01, 0x00, 0, 2, 0, 0x00, 0x00, 0x00, 0x01, 0x01, 0, 0, 0, 0x00, 0x00, 0x00,
      0x01, 0x01, 1, 0, 0, 0x00, 0x02, 0x00, 0x01, 0x02, 0, 0, 0, 0x00, 0x20, 0x00,
      0x01, 0x02, 1, 0, 0, 0x00, 0x19, 0x00, 0x01, 0xAA, 1, 0, 0, 0x00, 0x40, 0x00};
  std::memcpy(device.TransferBuffer(), sheet, sizeof sheet);
  const uint8_t cdb[10] = {0xEA, 0, 0, 0, 0, 0, 0, 0, 48, 0};
  EXPECT_NE(device.ExecCmd(cdb, 48, kDataOut), kStatusOk);
  ExpectRefused(device, 5, 0x26, "do not rise");
}

}  // namespace
}  // namespace writer_bench
