// Track-at-once writing from the host's side: addresses the drive hands out,
// what the disc reads back as, multi-session, test writes, a disc that keeps
// its contents between runs, and the command log.
#include <gtest/gtest.h>

#include <string>

#include "emu_bus.h"
#include "platform/emu/subchannel.h"

namespace emu_test {
namespace {

using emu::Get16;
using emu::Get32;

std::vector<uint8_t> ReadCd(Bus& bus, int32_t lba, int32_t count) {
  std::vector<uint8_t> cdb{0xBE, 0x04, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0};
  emu::Put32(&cdb[2], static_cast<uint32_t>(lba));
  emu::Put24(&cdb[6], static_cast<uint32_t>(count));
  const Reply r = bus.In(cdb, static_cast<uint32_t>(count) * emu::kSectorBytes);
  EXPECT_TRUE(r.good()) << r.sense();
  return r.data;
}

// Two audio tracks, written in pieces as a host does, then the session.
void WriteTwoTracks(Bus& bus, uint8_t multi) {
  ASSERT_TRUE(bus.SetWrite(1, 0, 0, multi).good());
  const int32_t first = bus.NextWritable();
  ASSERT_TRUE(bus.WriteAudio(first, 100, 1).good());
  ASSERT_TRUE(bus.WriteAudio(first + 100, 50, 1).good());
  ASSERT_TRUE(bus.Sync().good());
  const int32_t second = bus.NextWritable();
  ASSERT_TRUE(bus.WriteAudio(second, 75, 2).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_TRUE(bus.CloseSession().good());
}

TEST(TrackAtOnce, TracksLandWhereTheDriveSaysAndReadBack) {
  Bus bus;
  EXPECT_EQ(bus.NextWritable(), 0);
  WriteTwoTracks(bus, 0);
  // Track 2 follows track 1's two run-out blocks and its own two-second pregap.
  const Reply toc = bus.In({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
  ASSERT_TRUE(toc.good());
  EXPECT_EQ(Get16(&toc.data[0]), 2 + 3 * 8);
  EXPECT_EQ(toc.data[2], 1);
  EXPECT_EQ(toc.data[3], 2);
  EXPECT_EQ(Get32(&toc.data[4 + 4]), 0u);
  EXPECT_EQ(Get32(&toc.data[12 + 4]), 152u + 150u);
  EXPECT_EQ(toc.data[20 + 2], 0xAA);
  EXPECT_EQ(Get32(&toc.data[20 + 4]), 302u + 75u + 2u);

  const auto one = ReadCd(bus, 0, 150);
  for (int32_t b = 0; b < 150; b += 37) {
    const std::vector<uint8_t> block(one.begin() + b * emu::kSectorBytes,
                                     one.begin() + (b + 1) * emu::kSectorBytes);
    EXPECT_TRUE(BlockMatches(block, b, 1)) << b;
  }
  EXPECT_TRUE(BlockMatches(ReadCd(bus, 302 + 74, 1), 302 + 74, 2));

  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  EXPECT_EQ(di.data[2] & 0x03, 2);  // complete
  EXPECT_EQ(di.data[2] >> 2 & 0x03, 3);
  EXPECT_EQ(bus.TrackInfo(0xFF).data[7] & 0x01, 0);  // no writable address
  EXPECT_EQ(Get32(&bus.TrackInfo(0xFF).data[16]), 0u);
  EXPECT_TRUE(bus.unit().violations().empty());
}

// Older SCSI units answer a read of an unwritten block with blank check and
// take REZERO UNIT; the classes for them count the tracks of an open disc by
// reading until the blank check. Units without the habit refuse both as MMC
// units do.
TEST(TrackAtOnce, ScsiTwoUnitsAnswerBlankCheckAndTakeRezero) {
  struct Case {
    bool scsi2;
    std::string readBlank, readPastDisc, rezero;
  };
  const Case cases[] = {
      {false, "5/21/00", "5/21/00", "5/20/00"},
      {true, "8/00/00", "5/21/00", "0/00/00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scsi2);
    emu::UnitConfig config = emu::DefaultUnit();
    config.scsi2 = c.scsi2;
    Bus bus(config);
    ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
    ASSERT_TRUE(bus.WriteAudio(0, 10, 1).good());
    EXPECT_EQ(bus.In({0xBE, 0, 0, 0, 0, 20, 0, 0, 1, 0x10, 0, 0}, emu::kSectorBytes).sense(),
              c.readBlank);
    EXPECT_EQ(bus.In({0x28, 0, 0x7F, 0, 0, 0, 0, 0, 1, 0}, 2048).sense(), c.readPastDisc);
    EXPECT_EQ(bus.None({0x01, 0, 0, 0, 0, 0}).sense(), c.rezero);
  }
}

TEST(TrackAtOnce, AnOpenDiscTakesASecondSessionAfterLeadOutAndLeadIn) {
  Bus bus;
  WriteTwoTracks(bus, 3);
  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  EXPECT_EQ(di.data[2] & 0x03, 1);  // appendable
  EXPECT_EQ(di.data[4], 2);         // the empty next session counts
  EXPECT_EQ(di.data[5], 3);
  // The famous 11400 blocks: lead-out of the first session, lead-in and pregap.
  const int32_t leadOut = 302 + 75 + 2;
  EXPECT_EQ(bus.NextWritable(), leadOut + 11400);
  // Bytes 21-23 carry the last possible lead-out as a host computes free space.
  const int32_t last = (di.data[21] * 60 + di.data[22] - 2) * 75 + di.data[23];
  EXPECT_EQ(last, 74 * 60 * 75 - 150);

  const Reply full = bus.In({0x43, 0x02, 0x02, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
  ASSERT_TRUE(full.good());
  bool sawB0 = false;
  for (size_t at = 4; at + 11 <= 2u + Get16(&full.data[0]); at += 11) {
    const uint8_t* d = &full.data[at];
    const emu::Msf p{d[8], d[9], d[10]};
    if (d[3] == 0xA0 || d[3] == 0xA1) {
      EXPECT_EQ(d[8], d[3] == 0xA0 ? 1 : 2);
    } else if (d[3] == 0xA2) {
      EXPECT_EQ(emu::MsfToLba(p), leadOut);
    } else if (d[3] == 0x02) {
      EXPECT_EQ(emu::MsfToLba(p), 302);
    }
    if (d[3] == 0xB0) {
      sawB0 = true;
      EXPECT_EQ(emu::MsfToLba({d[4], d[5], d[6]}), leadOut + 11250);
      EXPECT_EQ(emu::MsfToLba(p), 74 * 60 * 75 - 150);
    }
  }
  EXPECT_TRUE(sawB0);

  ASSERT_TRUE(bus.WriteAudio(leadOut + 11400, 10, 3).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_NE(bus.unit().medium().track(3), nullptr);
  ASSERT_TRUE(bus.unit().medium().track(3)->complete);
  // Session information names the last complete session: while the second
  // one is open, the first, however many tracks the second already has.
  const Reply open = bus.In({0x43, 0, 0x01, 0, 0, 0, 0, 0, 12, 0}, 12);
  EXPECT_EQ(open.data[2], 1);
  EXPECT_EQ(open.data[3], 1);
  EXPECT_EQ(open.data[6], 1);
  EXPECT_EQ(Get32(&open.data[8]), 0u);
  ASSERT_TRUE(bus.SetWrite(1, 0, 0, 0).good());
  ASSERT_TRUE(bus.CloseSession().good());
  const Reply info = bus.In({0x43, 0, 0x01, 0, 0, 0, 0, 0, 12, 0}, 12);
  EXPECT_EQ(info.data[3], 2);
  EXPECT_EQ(info.data[6], 3);
  EXPECT_EQ(Get32(&info.data[8]), static_cast<uint32_t>(leadOut + 11400));
  EXPECT_TRUE(bus.unit().violations().empty());
}

// Only multi-session 11b lets a next session follow; 00b and 01b both close
// the disc, 01b merely with a B0 pointer of FF:FF:FF.
TEST(TrackAtOnce, OnlyMultiSessionThreeLeavesTheDiscAppendable) {
  struct {
    uint8_t multi;
    uint8_t discStatus;
  } const cases[] = {{0, 2}, {1, 2}, {3, 1}};
  for (const auto& c : cases) {
    Bus bus;
    WriteTwoTracks(bus, c.multi);
    const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
    EXPECT_EQ(di.data[2] & 0x03, c.discStatus) << "multi-session " << int{c.multi};
    EXPECT_EQ(bus.TrackInfo(0xFF).data[7] & 0x01, c.discStatus == 1 ? 1 : 0);
  }
}

// The two run-out blocks of a track must end before the last possible start
// of the lead-out, so they are not free for the host's data.
TEST(TrackAtOnce, FreeBlocksLeaveRoomForTheRunOut) {
  Bus bus;
  bus.unit().medium().capacity = 1000;
  EXPECT_EQ(Get32(&bus.TrackInfo(0xFF).data[16]), 998u);
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 100).good());
  EXPECT_EQ(Get32(&bus.TrackInfo(0xFF).data[16]), 898u);
  ASSERT_TRUE(bus.WriteAudio(100, 898).good());
  EXPECT_EQ(Get32(&bus.TrackInfo(0xFF).data[16]), 0u);
  ASSERT_TRUE(bus.Sync().good());
  EXPECT_EQ(bus.unit().medium().tracks.back().end(), 1000);
}

TEST(TrackAtOnce, TestWriteRunsEveryCommandButLeavesTheDiscBlank) {
  Bus bus;
  ASSERT_TRUE(bus.SetWrite(1, 0, 0, 0, true).good());
  ASSERT_TRUE(bus.WriteAudio(0, 20).good());
  ASSERT_TRUE(bus.Sync().good());
  EXPECT_EQ(bus.NextWritable(), 20 + 152);  // the simulated track counts meanwhile
  const Reply open = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  EXPECT_EQ(open.data[2], 0x05);  // incomplete session on an appendable disc
  EXPECT_EQ(open.data[5], 1);
  EXPECT_EQ(open.data[6], 2);  // the track still to be written counts
  ASSERT_TRUE(bus.CloseSession().good());
  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  EXPECT_EQ(di.data[2] & 0x03, 0);
  EXPECT_EQ(bus.NextWritable(), 0);
  EXPECT_TRUE(bus.unit().medium().tracks.empty());
  EXPECT_EQ(bus.unit().ReadBlock(0), std::vector<uint8_t>(emu::kSectorBytes, 0));
}

// A unit that cannot simulate and ignores the bit: the page is taken without
// complaint, page 05 reads back without the test write, and the blocks land.
TEST(TrackAtOnce, UnitDroppingTheTestWriteBitWritesForReal) {
  emu::UnitConfig config = emu::DefaultUnit();
  config.dropsTestWrite = true;
  Bus bus(config);
  ASSERT_TRUE(bus.SetWrite(1, 0, 0, 0, true).good());
  const Reply page = bus.In({0x5A, 0, 0x05, 0, 0, 0, 0, 0, 60, 0}, 60);
  ASSERT_TRUE(page.good());
  EXPECT_EQ(page.data[8] & 0x3F, 0x05);
  EXPECT_EQ(page.data[10] & 0x10, 0) << "test-write bit";
  EXPECT_FALSE(bus.unit().pages().testWrite());
  ASSERT_TRUE(bus.WriteAudio(0, 20).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_EQ(bus.unit().medium().tracks.size(), 1u);
}

TEST(TrackAtOnce, ATestWriteClosesNoSessionOfTheRealDisc) {
  Bus bus;
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  ASSERT_TRUE(bus.WriteAudio(0, 20).good());
  ASSERT_TRUE(bus.Sync().good());
  // The session written for real stays open; a test run then closes it.
  ASSERT_TRUE(bus.SetWrite(1, 0, 0, 0, true).good());
  ASSERT_TRUE(bus.CloseSession().good());
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  EXPECT_EQ(di.data[2], 0x05);  // still an incomplete session on an appendable disc
  EXPECT_EQ(bus.NextWritable(), 20 + 152);
}

TEST(TrackAtOnce, AWrittenDiscReadsBackAsWrittenInTheNextRun) {
  TempDir dir;
  emu::UnitConfig config;
  config.image = (dir.path() / "disc").string();
  config.medium.kind = emu::MediumKind::Kept;  // nothing kept yet: a blank disc
  std::vector<uint8_t> tocBefore;
  {
    Bus bus(config);
    WriteTwoTracks(bus, 3);
    tocBefore = bus.In({0x43, 0x02, 0x02, 0, 0, 0, 0, 0x03, 0x24, 0}, 804).data;
  }
  config.medium.kind = emu::MediumKind::Saved;
  Bus again(config);
  EXPECT_EQ(again.In({0x43, 0x02, 0x02, 0, 0, 0, 0, 0x03, 0x24, 0}, 804).data, tocBefore);
  EXPECT_TRUE(BlockMatches(ReadCd(again, 120, 1), 120, 1));
  EXPECT_EQ(again.NextWritable(), 302 + 75 + 2 + 11400);
}

TEST(TrackAtOnce, ReadingCommandsDescribeTheWrittenDisc) {
  Bus bus;
  WriteTwoTracks(bus, 3);
  // Track information by block address, by number and by session.
  EXPECT_EQ(bus.TrackInfo(320, 0).data[2], 2);
  EXPECT_EQ(bus.TrackInfo(200, 0).data[2], 2);  // the pregap belongs to its track
  EXPECT_EQ(bus.TrackInfo(1, 2).data[2], 1);
  EXPECT_EQ(bus.TrackInfo(2, 2).data[2], 3);  // the next session's invisible track
  EXPECT_EQ(bus.TrackInfo(3, 2).sense(), "5/24/00");
  EXPECT_EQ(Get32(&bus.TrackInfo(1).data[24]), 152u);  // 150 blocks and the run-out

  // READ TOC in MSF: track 2 at 00:06:02.
  const Reply toc = bus.In({0x43, 0x02, 0, 0, 0, 0, 2, 0, 20, 0}, 20);
  EXPECT_EQ(toc.data[6], 2);
  EXPECT_EQ(std::vector<uint8_t>(toc.data.begin() + 8, toc.data.begin() + 12),
            (std::vector<uint8_t>{0, 0, 6, 2}));

  // READ CD with formatted Q: the pregap of track 2 is index 0 and its CRC holds.
  const Reply cd =
      bus.In({0xBE, 0x04, 0, 0, 0x01, 0x20, 0, 0, 1, 0x10, 0x02, 0}, emu::kSectorBytes + 16);
  ASSERT_TRUE(cd.good()) << cd.sense();
  const uint8_t* q = &cd.data[emu::kSectorBytes];
  EXPECT_EQ(q[1], 0x02);
  EXPECT_EQ(q[2], 0x00);
  EXPECT_EQ(emu::QCrc(q), Get16(q + 10));

  // READ SUB-CHANNEL reports where the last read was.
  ReadCd(bus, 310, 1);
  const Reply sub = bus.In({0x42, 0, 0x40, 0x01, 0, 0, 0, 0, 16, 0}, 16);
  EXPECT_EQ(sub.data[4], 0x01);
  EXPECT_EQ(sub.data[6], 2);
  EXPECT_EQ(sub.data[7], 1);
  EXPECT_EQ(Get32(&sub.data[8]), 310u);
  EXPECT_EQ(Get32(&sub.data[12]), 8u);
  // In MSF form the track-relative time has no two-second offset, and in a
  // pregap it counts down towards index 1.
  const std::vector<uint8_t> subMsf{0x42, 0x02, 0x40, 0x01, 0, 0, 0, 0, 16, 0};
  const Reply atMsf = bus.In(subMsf, 16);
  EXPECT_EQ(std::vector<uint8_t>(atMsf.data.begin() + 8, atMsf.data.end()),
            (std::vector<uint8_t>{0, 0, 6, 10, 0, 0, 0, 8}));
  ReadCd(bus, 200, 1);
  const Reply inPregap = bus.In(subMsf, 16);
  EXPECT_EQ(inPregap.data[7], 0);
  EXPECT_EQ(std::vector<uint8_t>(inPregap.data.begin() + 8, inPregap.data.end()),
            (std::vector<uint8_t>{0, 0, 4, 50, 0, 0, 1, 27}));

  // Reading what was never written, or audio with READ(10), is refused.
  EXPECT_EQ(bus.In({0xBE, 0, 0, 0, 0x01, 0x90, 0, 0, 1, 0x10, 0, 0}, 2352).sense(), "5/21/00");
  EXPECT_EQ(bus.In({0xBE, 0x08, 0, 0, 0, 0, 0, 0, 1, 0x10, 0, 0}, 2048).sense(), "5/64/00");
}

// A mode 2 form 1 track of an XA session, as a multi-session data disc
// carries it: READ(10) returns its 2048 user bytes from behind the subheader,
// READ CD the fields asked for.
TEST(TrackAtOnce, Mode2Form1BlocksReadBackWithTheirSubheader) {
  Bus bus;
  ASSERT_TRUE(bus.EditPage05([](uint8_t* p) {
                   p[2] = (p[2] & 0xE0) | 0x01;
                   p[3] = 0xC4;
                   p[4] = 10;
                   p[8] = 0x20;
                 })
                  .good());
  const auto data = AudioBlocks(0, 9, 4);
  std::vector<uint8_t> blocks;
  for (int32_t b = 0; b < 10; ++b)
    blocks.insert(blocks.end(), data.begin() + b * 2048, data.begin() + (b + 1) * 2048);
  ASSERT_TRUE(bus.Out({0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0}, blocks).good());
  ASSERT_TRUE(bus.Sync().good());
  const Reply r = bus.In({0x28, 0, 0, 0, 0, 3, 0, 0, 2, 0}, 4096);
  ASSERT_TRUE(r.good()) << r.sense();
  EXPECT_EQ(r.data, std::vector<uint8_t>(blocks.begin() + 3 * 2048, blocks.begin() + 5 * 2048));
  const auto sector = bus.unit().ReadBlock(3);
  EXPECT_EQ(sector[15], 2);
  EXPECT_EQ(sector[18] & 0x20, 0);  // form 1 in the submode
  // READ CD: the whole sector, user data alone, and subheader through ECC.
  const struct {
    uint8_t flags;
    size_t from, to;
  } fields[] = {{0xF8, 0, 2352}, {0x10, 24, 2072}, {0x58, 16, 2352}};
  for (const auto& f : fields) {
    const Reply cd = bus.In({0xBE, 0, 0, 0, 0, 3, 0, 0, 1, f.flags, 0, 0}, 2352);
    ASSERT_TRUE(cd.good()) << cd.sense();
    EXPECT_TRUE(std::equal(sector.begin() + static_cast<long>(f.from),
                           sector.begin() + static_cast<long>(f.to), cd.data.begin()))
        << std::hex << int{f.flags};
  }
  // Expected sector types: any, mode 2 formless, form 1 and form 2.
  const std::pair<uint8_t, const char*> types[] = {
      {0x00, "0/00/00"}, {0x0C, "5/64/00"}, {0x10, "0/00/00"}, {0x14, "5/64/00"}};
  for (const auto& [type, sense] : types)
    EXPECT_EQ(bus.In({0xBE, type, 0, 0, 0, 3, 0, 0, 1, 0x10, 0, 0}, 2048).sense(), sense)
        << int{type};
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(CommandLog, OneLineACommandWithRunsOfBlocksFolded) {
  Bus bus;
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  bus.unit().log().Clear();
  ASSERT_TRUE(bus.WriteAudio(0, 10).good());
  ASSERT_TRUE(bus.WriteAudio(10, 10).good());
  ASSERT_TRUE(bus.WriteAudio(20, 5).good());
  EXPECT_FALSE(bus.WriteAudio(99, 1).good());
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_TRUE(bus.SetWrite(1, 0, 0).good());
  const auto& lines = bus.unit().log().lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "AA run first 0 blocks 25 commands 3 out GOOD");
  EXPECT_EQ(lines[1], "AA 00 00 00 00 63 00 00 00 01 00 00 out 2352 CHECK 5/21/02");
  EXPECT_EQ(lines[2], "35 00 00 00 00 00 00 00 00 00 none 0 GOOD");
  // A parameter list goes into the log whole.
  EXPECT_NE(lines.back().find("55 10 00 00 00 00 00 00 3C 00 out 60 GOOD data 00 00 00 00 00 00 "
                              "00 00 05 32"),
            std::string::npos)
      << lines.back();
}

}  // namespace
}  // namespace emu_test
