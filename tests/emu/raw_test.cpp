// Raw writing: the host makes the lead-in, the program area and the lead-out
// with their P-Q sub-channel; the drive checks nothing of it, so the emulator
// decodes the Q of every block as a reader would and says what is wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "emu_bus.h"
#include "platform/emu/subchannel.h"

namespace emu_test {
namespace {

// Builds a complete raw session in memory, lead-in, pregap, one audio track and lead-out, and
// writes it with a 16-byte P-Q block after each sector. Q makes the sub-channel of one block,
// WriteRawSession sends the session in batches and flushes it, and the tests then look at the
// disc, the report and the findings the unit derived. A tamper function passed down to Q damages
// chosen blocks, so each kind of fault can be tried on an otherwise correct session.
constexpr int32_t kTrackBlocks = 100;
constexpr int32_t kLeadOutBlocks = 30;

// Writes minute, second and frame as three BCD bytes. The conversion includes the 150-frame
// offset, so address 0 becomes 00:02:00 and 100 becomes 00:03:25.
void PutBcdTime(uint8_t* out, int32_t lba) {
  const emu::Msf t = emu::LbaToMsf(lba);
  out[0] = emu::ToBcd(t.minute);
  out[1] = emu::ToBcd(t.second);
  out[2] = emu::ToBcd(t.frame);
}

// The Q of one block of a one-track audio session; `tamper` may spoil it.
std::vector<uint8_t> Q(int32_t lba, const std::function<void(int32_t, uint8_t*)>& tamper) {
  std::vector<uint8_t> q(emu::kPqBytes, 0);
  // Control 0, two-channel audio without pre-emphasis, in the high half and ADR 1, position data,
  // in the low half.
  q[0] = 0x01;
  if (lba < -150) {
    static constexpr uint8_t kPoints[] = {0xA0, 0xA1, 0xA2, 0x01};
    // Each point is held for three blocks before the next one. Adding 20000 keeps the index
    // positive, as % of a negative number would be negative: -11634 gives 8366 / 3 = 2788,
    // remainder 0, point A0, and -11633 gives 2789, point A1.
    const uint8_t point = kPoints[(lba + 20000) / 3 % 4];
    q[2] = point;
    PutBcdTime(&q[3], lba);
    // A0 and A1 name the first and last track, both 1 here. A2 carries the lead-out start, and
    // point 01 the start of track 1.
    if (point == 0xA0 || point == 0xA1)
      q[7] = 0x01;
    else
      PutBcdTime(&q[7], point == 0xA2 ? kTrackBlocks : 0);
  } else {
    const bool leadOut = lba >= kTrackBlocks;
    const int32_t start = leadOut ? kTrackBlocks : 0;
    q[1] = leadOut ? 0xAA : 0x01;
    q[2] = lba < 0 ? 0x00 : 0x01;
    // Relative time counts down to index 1 in the pregap and up after it. Taking 150 off cancels
    // the offset that PutBcdTime adds: block -1 gives 00:00:01, block 42 gives 00:00:42.
    PutBcdTime(&q[3], (lba < 0 ? start - lba : lba - start) - 150);
    PutBcdTime(&q[7], lba);
    q[15] = lba < 0 ? 0x80 : 0;
  }
  // Comes after all the fields, because the CRC covers bytes 0 to 9.
  emu::Put16(&q[10], emu::QCrc(q.data()));
  // Runs after the CRC is stored, so a tamper that changes a field must recompute the CRC, or the
  // block fails on its CRC instead.
  if (tamper)
    tamper(lba, q.data());
  return q;
}

void WriteRawSession(Bus& bus, const std::function<void(int32_t, uint8_t*)>& tamper = nullptr) {
  ASSERT_TRUE(bus.SetWrite(3, 1, 0).good());
  // The lead-in start time 97:26:66 stands for the negative address -11634.
  const int32_t first = emu::MsfToLba({97, 26, 66});
  const int32_t end = kTrackBlocks + kLeadOutBlocks;
  for (int32_t lba = first; lba < end;) {
    const int32_t count = std::min(500, end - lba);
    std::vector<uint8_t> data;
    for (int32_t b = lba; b < lba + count; ++b) {
      // Only the track's own blocks carry audio; lead-in, pregap and lead-out are sent as silence.
      const auto audio = b >= 0 && b < kTrackBlocks ? AudioBlocks(b, 1, 1)
                                                    : std::vector<uint8_t>(emu::kSectorBytes);
      const auto q = Q(b, tamper);
      data.insert(data.end(), audio.begin(), audio.end());
      data.insert(data.end(), q.begin(), q.end());
    }
    std::vector<uint8_t> cdb(12, 0);
    cdb[0] = 0xAA;
    // A negative address travels as two's complement: -11634 is sent as FFFFD28E.
    emu::Put32(&cdb[2], static_cast<uint32_t>(lba));
    emu::Put32(&cdb[6], static_cast<uint32_t>(count));
    ASSERT_TRUE(bus.Out(cdb, data).good()) << lba;
    lba += count;
  }
  ASSERT_TRUE(bus.Sync().good());
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(RawWriting, AWellMadeSessionBecomesTheDiscItDescribes) {
  TempDir dir;
  emu::UnitConfig config;
  config.image = (dir.path() / "disc").string();
  Bus bus(config);
  WriteRawSession(bus);
  // The bus is still alive here, so the report must have been written by the flush and not on
  // destruction.
  const std::string report = ReadText(dir.path() / "disc.subq");
  EXPECT_NE(report.find("track 1 index0 -150 index1 0 length 100 control 0\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("lead-out 100\n0 finding(s)"), std::string::npos) << report;
  EXPECT_TRUE(bus.unit().subchannelFindings().empty());
  EXPECT_TRUE(bus.unit().violations().empty());
  const Reply toc = bus.In({0x43, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 20);
  ASSERT_TRUE(toc.good()) << toc.sense();
  // Descriptors of 8 bytes follow a 4-byte header, which puts track 1's start at byte 8 and the
  // lead-out's at byte 16.
  EXPECT_EQ(emu::Get32(&toc.data[8]), 0u);
  EXPECT_EQ(emu::Get32(&toc.data[16]), static_cast<uint32_t>(kTrackBlocks));
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(42), 42, 1));
  // The image holds the blocks from index 0 to the lead-out the TOC gives,
  // none of the lead-out.
  EXPECT_EQ(std::filesystem::file_size(dir.path() / "disc.bin"),
            (150 + emu::Get32(&toc.data[16])) * emu::kSectorBytes);
  EXPECT_EQ(bus.unit().medium().track(1)->pregap, -150);
  EXPECT_TRUE(bus.unit().medium().finalized);
}

TEST(RawWriting, ALeadOutPastTheLastPossibleLeadOutStartIsAFault) {
  Bus bus;
  // One block less than the lead-out start at 100. The writes themselves still succeed, and the
  // fault is recorded once, not for each lead-out block.
  bus.unit().medium().capacity = kTrackBlocks - 1;
  WriteRawSession(bus);
  ASSERT_EQ(bus.unit().violations().size(), 1u);
  EXPECT_NE(bus.unit().violations().front().what.find("lead-out"), std::string::npos)
      << bus.unit().violations().front().what;
}

TEST(RawWriting, SubChannelFaultsAreFound) {
  // Each case pairs the text expected in the first finding with the damage that causes it. The
  // first spoils only the stored CRC of block 50; the others change a time and recompute the CRC,
  // so that the time alone is wrong.
  const std::vector<std::pair<const char*, std::function<void(int32_t, uint8_t*)>>> cases = {
      {"Q CRC", [](int32_t lba, uint8_t* q) { q[11] ^= lba == 50 ? 1 : 0; }},
      {"absolute time",
       [](int32_t lba, uint8_t* q) {
         // Block 60 is at 00:02:60, so a frame of 00 contradicts its address.
         if (lba == 60) {
           q[9] = 0x00;
           emu::Put16(&q[10], emu::QCrc(q));
         }
       }},
      {"relative time",
       [](int32_t lba, uint8_t* q) {
         if (lba == 70) {
           q[5] = 0x71;
           emu::Put16(&q[10], emu::QCrc(q));
         }
       }},
      {"relative time",
       [](int32_t lba, uint8_t* q) {
         // A pregap whose time counts up instead of down towards index 1.
         if (lba >= -150 && lba < 0) {
           PutBcdTime(&q[3], lba);
           emu::Put16(&q[10], emu::QCrc(q));
         }
       }},
      {"relative time",
       [](int32_t lba, uint8_t* q) {
         if (lba == kTrackBlocks + 5) {
           q[5] = 0x00;
           emu::Put16(&q[10], emu::QCrc(q));
         }
       }},
      {"A2", [](int32_t lba, uint8_t* q) {
         // Changes each A2 entry alike, from 00:03:25 to 00:03:10. The lead-in then agrees with
         // itself but puts the lead-out at block 85 and not at 100.
         if (lba < -150 && q[2] == 0xA2) {
           q[9] = 0x10;
           emu::Put16(&q[10], emu::QCrc(q));
         }
       }}};
  for (const auto& [what, tamper] : cases) {
    // A fresh unit for each case, so findings cannot carry over.
    Bus bus;
    WriteRawSession(bus, tamper);
    const auto& findings = bus.unit().subchannelFindings();
    ASSERT_FALSE(findings.empty()) << what;
    EXPECT_NE(findings.front().find(what), std::string::npos) << what << ": " << findings.front();
    EXPECT_FALSE(bus.unit().violations().empty()) << what;
  }
}

}  // namespace
}  // namespace emu_test
