// The rules a real drive enforces, as a table of command sequences: each one
// ends in a command that is either taken or refused with the drive's sense,
// and a refusal for breaking a writing rule is also a protocol violation.
#include <gtest/gtest.h>

#include <functional>

#include "emu_bus.h"

namespace emu_test {
namespace {

// Drives a table of command sequences against an emulated recorder and checks the reply of the
// last command in each. A row's optional configure step changes the unit before the Bus is built,
// then run issues the commands and returns the reply to judge. The violation count covers the
// whole sequence, so the setup commands of a row must break no writing rule themselves. Two
// further tests, outside the table, check that answers keep to the allocation length and how tray
// and disc changes are reported.
struct RuleCase {
  const char* name;
  std::function<Reply(Bus&)> run;
  const char* sense;  // "" for GOOD
  bool violation;
  std::function<void(emu::UnitConfig&)> configure = nullptr;
};

// Track-at-once with 2352-byte audio blocks, the starting state of many rows.
Reply Tao(Bus& bus) {
  return bus.SetWrite(1, 0, 0);
}

// Builds only the CDB, so a row can send data that does not match the block count.
std::vector<uint8_t> Write12(int32_t lba, int32_t count) {
  std::vector<uint8_t> cdb(12, 0);
  cdb[0] = 0xAA;
  emu::Put32(&cdb[2], static_cast<uint32_t>(lba));
  emu::Put32(&cdb[6], static_cast<uint32_t>(count));
  return cdb;
}

// Lead-in, track 1 (host pregap, 100 blocks), track 2 (75-block pause the
// drive fills in, 50 blocks), lead-out: entries as SEND CUE SHEET carries them.
std::vector<uint8_t> CueSheet(int32_t leadOut = 225) {
  // One 8-byte entry. The time is plain binary, not BCD, and block -150 becomes 00:00:00.
  auto entry = [](uint8_t ctl, uint8_t tno, uint8_t index, uint8_t form, int32_t lba) {
    const emu::Msf t = emu::LbaToMsf(lba);
    return std::vector<uint8_t>{ctl,
                                tno,
                                index,
                                form,
                                0,
                                static_cast<uint8_t>(t.minute),
                                static_cast<uint8_t>(t.second),
                                static_cast<uint8_t>(t.frame)};
  };
  std::vector<uint8_t> cue;
  for (const auto& e : {entry(0x01, 0x00, 0x00, 0x01, -150), entry(0x01, 0x01, 0x00, 0x00, -150),
                        entry(0x01, 0x01, 0x01, 0x00, 0), entry(0x01, 0x02, 0x00, 0x01, 100),
                        entry(0x01, 0x02, 0x01, 0x00, 175), entry(0x01, 0xAA, 0x01, 0x01, leadOut)})
    cue.insert(cue.end(), e.begin(), e.end());
  return cue;
}

// The length goes into a single CDB byte, which holds up to 255; the six entries used here take
// 48.
Reply SendCue(Bus& bus, const std::vector<uint8_t>& cue) {
  return bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue);
}

// Rows are built to break one rule at a time, with the address, length and mode otherwise correct,
// so that the sense can be traced to that rule.
const RuleCase kRuleCases[] = {
    {"WriteAtTheNextWritableAddress",
     [](Bus& b) {
       Tao(b);
       return b.WriteAudio(0, 10);
     },
     "", false},
    {"WriteOfNoBlocksIsNoWrite",
     [](Bus& b) {
       Tao(b);
       return b.Out(Write12(0, 0), {});
     },
     "", false},
    {"WriteBeyondTheNextWritableAddress",
     [](Bus& b) {
       Tao(b);
       return b.WriteAudio(1, 10);
     },
     "5/21/02", true},
    {"WriteThatGoesBackOverWrittenBlocks",
     [](Bus& b) {
       Tao(b);
       b.WriteAudio(0, 10);
       return b.WriteAudio(5, 10);
     },
     "5/21/02", true},
    {"WriteOverAClosedTrack",
     [](Bus& b) {
       // The flush closes the track, so its first block can no longer be written.
       Tao(b);
       b.WriteAudio(0, 10);
       b.Sync();
       return b.WriteAudio(0, 10);
     },
     "5/21/02", true},
    {"DataLengthShortOfCountTimesBlockSize",
     [](Bus& b) {
       // The CDB announces two blocks, 4704 bytes, but only 2352 are sent.
       Tao(b);
       return b.Out(Write12(0, 2), AudioBlocks(0, 1, 1));
     },
     "B/4B/00", true},
    {"AudioSizedBlocksWhilePage05SaysMode1",
     [](Bus& b) {
       // Block type 8 means 2048 user bytes, so a 2352-byte block has the wrong length.
       b.SetWrite(1, 8, 4);
       return b.WriteAudio(0, 1);
     },
     "B/4B/00", true},
    {"AudioBlocksInADataTrackMode",
     [](Bus& b) {
       // The block size agrees this time; it is the data track mode that conflicts with audio
       // blocks.
       b.SetWrite(1, 0, 4);
       return b.WriteAudio(0, 1);
     },
     "5/64/00", true},
    {"BlockTypeChangesInsideATrack",
     [](Bus& b) {
       // Address 10 and the 2048 bytes both suit the new settings, which leaves the change of
       // block type inside an open track as the reason.
       Tao(b);
       b.WriteAudio(0, 10);
       b.SetWrite(1, 8, 4);
       return b.Out(Write12(10, 1), std::vector<uint8_t>(2048));
     },
     "5/64/00", true},
    {"WritePastTheEndOfTheDisc",
     [](Bus& b) {
       b.unit().medium().capacity = 50;
       Tao(b);
       return b.WriteAudio(0, 51);
     },
     "5/21/00", true},
    {"WriteThatLeavesNoRoomForTheRunOut",
     [](Bus& b) {
       // Closing the track adds two run-out blocks: 49 + 2 = 51 does not fit in 50, while the 48 +
       // 2 = 50 of the next row just does.
       b.unit().medium().capacity = 50;
       Tao(b);
       return b.WriteAudio(0, 49);
     },
     "5/21/00", true},
    {"WriteThatEndsWhereTheRunOutStillFits",
     [](Bus& b) {
       b.unit().medium().capacity = 50;
       Tao(b);
       return b.WriteAudio(0, 48);
     },
     "", false},
    {"WriteToAFinalizedDisc",
     [](Bus& b) {
       // Block 162 is where another track would start, after 10 blocks, 2 of run-out and a
       // 150-block pregap, so the refusal is not due to a wrong address.
       Tao(b);
       b.WriteAudio(0, 10);
       b.Sync();
       b.CloseSession();
       return b.WriteAudio(162, 10);
     },
     "5/21/02", true},
    {"SessionAtOnceWriteWithoutACueSheet",
     [](Bus& b) {
       b.SetWrite(2, 0, 0);
       return b.WriteAudio(-150, 1);
     },
     "5/2C/00", true},
    {"CueSheetWhileWritingTrackAtOnce",
     [](Bus& b) {
       Tao(b);
       return SendCue(b, CueSheet());
     },
     "5/2C/00", true},
    {"CueSheetAccepted",
     [](Bus& b) {
       b.SetWrite(2, 0, 0);
       return SendCue(b, CueSheet());
     },
     "", false},
    {"CueSheetTimesThatDoNotRise",
     [](Bus& b) {
       b.SetWrite(2, 0, 0);
       auto cue = CueSheet();
       // Byte 6 of an entry is the seconds. Index 1 drops from 00:04:25 to 00:00:25, ahead of
       // index 0 at 00:03:25.
       cue[4 * 8 + 6] = 0;  // track 2 index 1 before its index 0
       return SendCue(b, cue);
     },
     "5/26/00", true},
    {"CueSheetLeadOutPastTheDisc",
     [](Bus& b) {
       b.SetWrite(2, 0, 0);
       return SendCue(b, CueSheet(80 * 60 * 75));
     },
     "5/26/00", true},
    {"CueSheetWriteIntoTheStretchTheDriveFills",
     [](Bus& b) {
       b.SetWrite(2, 0, 0);
       SendCue(b, CueSheet());
       // 251 blocks from -150 end on block 100, the first one of the pause that the drive fills;
       // 250 would stop just before it.
       return b.WriteAudio(-150, 251);
     },
     "5/21/02", true},
    {"CueSheetWriteThatSkipsThePregap",
     [](Bus& b) {
       // The sheet has the host supply the pregap, so writing must begin at -150.
       b.SetWrite(2, 0, 0);
       SendCue(b, CueSheet());
       return b.WriteAudio(0, 10);
     },
     "5/21/02", true},
    {"Page05WithAReservedWriteType", [](Bus& b) { return b.SetWrite(5, 0, 0); }, "5/26/00", true},
    {"Page05WithARawBlockTypeForTrackAtOnce", [](Bus& b) { return b.SetWrite(1, 1, 0); }, "5/26/00",
     true},
    {"Page05RawWithPwSubChannelThisUnitDoesNotWrite", [](Bus& b) { return b.SetWrite(3, 3, 0); },
     "5/26/00", true},
    {"Page05WithAReservedBlockType", [](Bus& b) { return b.SetWrite(1, 5, 0); }, "5/26/00", true},
    {"Page05WithTheSaveableBitSet",
     [](Bus& b) { return b.EditPage05([](uint8_t* p) { p[0] |= 0x80; }); }, "5/26/00", true},
    {"Page05WithAShortPageLength",
     [](Bus& b) { return b.EditPage05([](uint8_t* p) { p[1] = 0x30; }); }, "5/26/00", true},
    {"Page05WithAShortPageLengthOnALenientUnit",
     [](Bus& b) { return b.EditPage05([](uint8_t* p) { p[1] = 0x30; }); }, "", false,
     [](emu::UnitConfig& c) { c.lenientPageLength = true; }},
    {"Page05SessionAtOnceOnAUnitWithout", [](Bus& b) { return b.SetWrite(2, 0, 0); }, "5/26/00",
     true, [](emu::UnitConfig& c) { c.discAtOnce = false; }},
    {"Page2AIsNotChangeable",
     [](Bus& b) {
       const Reply r = b.In({0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0xFF, 0}, 0xFF);
       // The mode data length does not count its own two bytes, hence the + 2.
       std::vector<uint8_t> list(r.data.begin(), r.data.begin() + emu::Get16(&r.data[0]) + 2);
       // The length field is reserved in MODE SELECT and must go back as zero, or the header could
       // cause the refusal and not the page.
       list[0] = list[1] = 0;
       // Past the 8-byte header, byte 18 of the page belongs to the maximum write speed, which the
       // host cannot set.
       list[8 + 18] ^= 0x01;
       return b.Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(list.size()), 0}, list);
     },
     "5/26/00", true},
    {"ModeSelectListLengthNotWhatIsSent",
     [](Bus& b) {
       // The CDB announces 60 bytes and 52 arrive.
       return b.Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, 60, 0}, std::vector<uint8_t>(52));
     },
     "B/4B/00", true},
    {"DataMovingTheWrongWay",
     [](Bus& b) {
       // READ DISC INFORMATION returns data, but here the host sends some.
       return b.Out({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, std::vector<uint8_t>(34));
     },
     "B/4B/00", true},
    {"UnknownOpcode",
     [](Bus& b) {
       return b.None({0xC7, 0, 0, 0, 0, 0});
     },
     "5/20/00", false},
    {"ReadTocOfABlankDisc",
     [](Bus& b) {
       return b.In({0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0}, 12);
     },
     "5/24/00", false},
    {"ReadTocWithReservedFormatBits",
     [](Bus& b) {
       return b.In({0x43, 0, 0xC0, 0, 0, 0, 0, 0x01, 0x90, 0}, 400);
     },
     "5/24/00", false},
    {"CloseSessionOfABlankDisc", [](Bus& b) { return b.CloseSession(); }, "5/2C/00", false},
    {"EjectWhileRemovalIsPrevented",
     [](Bus& b) {
       // The first command prevents removal, and the second asks for an eject with LoEj set and
       // Start clear.
       b.None({0x1E, 0, 0, 0, 1, 0});
       return b.None({0x1B, 0, 0, 0, 0x02, 0});
     },
     "5/53/02", false},
    {"LoadOnAUnitThatCannotPullItsTrayIn",
     [](Bus& b) {
       return b.None({0x1B, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0});
     },
     "5/24/00", false, [](emu::UnitConfig& c) { c.loadsTray = false; }},
    {"ReadOfAnAudioTrackWithRead10",
     [](Bus& b) {
       Tao(b);
       b.WriteAudio(0, 10);
       b.Sync();
       return b.In({0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}, 2048);
     },
     "5/64/00", false},
};

class Rules : public testing::TestWithParam<RuleCase> {};

TEST_P(Rules, EndsAsARealDriveWould) {
  const RuleCase& rule = GetParam();
  emu::UnitConfig config;
  // An empty std::function tests false; calling it would throw. The change has to come before the
  // Bus takes the config.
  if (rule.configure)
    rule.configure(config);
  Bus bus(config);
  const Reply r = rule.run(bus);
  // A refusal is checked at three levels: the ASPI status, the target status and the sense data.
  if (*rule.sense) {
    EXPECT_EQ(r.aspi, SS_ERR);
    EXPECT_EQ(r.targetStatus, STATUS_CHKCOND);
    EXPECT_EQ(r.sense(), rule.sense);
  } else {
    EXPECT_TRUE(r.good()) << r.sense();
  }
  EXPECT_EQ(bus.unit().violations().size(), rule.violation ? 1u : 0u);
}

// The row name becomes part of the test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, Rules, testing::ValuesIn(kRuleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every answer stops at the allocation length, whatever the answer's size.
TEST(AllocationLength, NoAnswerWritesPastIt) {
  Bus bus;
  // A closed track gives the table of contents and the track information something to return.
  bus.SetWrite(1, 0, 0);
  bus.WriteAudio(0, 10);
  bus.Sync();
  const std::vector<std::vector<uint8_t>> commands = {
      {0x12, 0, 0, 0, 5, 0},
      {0x03, 0, 0, 0, 6, 0},
      {0x1A, 0, 0x3F, 0, 7, 0},
      {0x5A, 0, 0x3F, 0, 0, 0, 0, 0, 9, 0},
      {0x51, 0, 0, 0, 0, 0, 0, 0, 10, 0},
      {0x52, 1, 0, 0, 0, 1, 0, 0, 11, 0},
      {0x43, 0, 0, 0, 0, 0, 0, 0, 4, 0},
      {0x43, 0, 2, 0, 0, 0, 0, 0, 13, 0},
      {0x43, 0, 4, 0, 0, 0, 0, 0, 6, 0},
      {0x42, 0, 0x40, 1, 0, 0, 0, 0, 5, 0},
      {0x5C, 0, 0, 0, 0, 0, 0, 0, 3, 0},
      {0x46, 0, 0, 0, 0, 0, 0, 0, 10, 0},
  };
  for (const auto& cdb : commands) {
    // The allocation length is in byte 4 of a 6-byte CDB. The 10-byte ones carry it in bytes 7 and
    // 8, and byte 8 alone is enough as the lengths used are all below 256.
    const size_t allocation = cdb.size() == 6 ? cdb[4] : cdb[8];
    const Reply r = bus.In(cdb, 64);
    ASSERT_TRUE(r.good()) << std::hex << int{cdb[0]} << " " << r.sense();
    // Bytes past the allocation length must still hold the 0xEE fill.
    for (size_t i = allocation; i < 64; ++i)
      ASSERT_EQ(r.data[i], 0xEE) << std::hex << int{cdb[0]} << " byte " << std::dec << i;
  }
}

TEST(Readiness, TrayAndMediumAsTheHostSeesThem) {
  emu::UnitConfig config;
  config.medium.kind = emu::MediumKind::None;
  Bus bus(config);
  EXPECT_EQ(bus.None({0, 0, 0, 0, 0, 0}).sense(), "2/3A/01");
  EXPECT_TRUE(bus.In({0x12, 0, 0, 0, 36, 0}, 36).good());  // no disc needed
  const std::vector<uint8_t> profile{0x46, 0x02, 0, 0, 0, 0, 0, 0, 8, 0};
  // The current profile is in bytes 6 and 7 of the header. It is 0 without a disc, and the command
  // is answered even though the unit is not ready.
  EXPECT_EQ(emu::Get16(&bus.In(profile, 8).data[6]), 0);
  bus.unit().Insert({});
  // The unit attention is given once: reporting it clears it, and the next command succeeds.
  EXPECT_EQ(bus.None({0, 0, 0, 0, 0, 0}).sense(), "6/28/00");
  EXPECT_TRUE(bus.None({0, 0, 0, 0, 0, 0}).good());
  EXPECT_EQ(emu::Get16(&bus.In(profile, 8).data[6]), 0x0009);  // CD-R
  EXPECT_TRUE(bus.None({0x1B, 0, 0, 0, 0x02, 0}).good());
  EXPECT_EQ(bus.None({0, 0, 0, 0, 0, 0}).sense(), "2/3A/02");
  // The sense of the failed command can still be fetched afterwards, with the key in byte 2 and
  // the ASC in byte 12.
  const Reply sense = bus.In({0x03, 0, 0, 0, 18, 0}, 18);
  EXPECT_EQ(sense.data[2], 0x02);
  EXPECT_EQ(sense.data[12], 0x3A);
  // Pulling the tray in counts as a medium change even though the disc is the same one.
  EXPECT_TRUE(bus.None({0x1B, 0, 0, 0, 0x03, 0}).good());
  EXPECT_EQ(bus.None({0, 0, 0, 0, 0, 0}).sense(), "6/28/00");
  EXPECT_TRUE(bus.None({0, 0, 0, 0, 0, 0}).good());
}

}  // namespace
}  // namespace emu_test
