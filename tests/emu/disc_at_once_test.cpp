// Session-at-once by cue sheet: the host sends what the cue sheet says it
// sends, the drive fills in the rest, and the session closes when the last
// block is on the disc.
#include <gtest/gtest.h>

#include "cue_layout.h"
#include "emu_bus.h"

namespace emu_test {
namespace {

using emu::Get16;
using emu::Get32;

// Track 1: host-sent pregap and 100 blocks; track 2: a 75-block pause the
// drive writes, 50 blocks; track 3 straight on, 30 blocks.
std::vector<uint8_t> ThreeTracks() {
  // Index 00 opens a pause, index 01 the track proper, and track AA is the lead-out. Form 00 marks
  // blocks the host sends and form 01 blocks the drive makes: -150 to 99 come from the host, 100
  // to 174 from the drive, 175 to 254 from the host again. Seven entries encode to 56 bytes.
  return BuildCue({{0x01, 0x00, 0x00, 0x01, -150},
                   {0x01, 0x01, 0x00, 0x00, -150},
                   {0x01, 0x01, 0x01, 0x00, 0},
                   {0x01, 0x02, 0x00, 0x01, 100},
                   {0x01, 0x02, 0x01, 0x00, 175},
                   {0x01, 0x03, 0x01, 0x00, 225},
                   {0x01, 0xAA, 0x01, 0x01, 255}});
}

TEST(SessionAtOnce, HostBlocksAndDriveFilledPausesMakeTheLayoutOfTheCueSheet) {
  Bus bus;
  // Write type 2 is session-at-once, set in page 05 before the cue sheet goes out with command 5D.
  ASSERT_TRUE(bus.SetWrite(2, 0, 0).good());
  const auto cue = ThreeTracks();
  ASSERT_TRUE(
      bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue).good());
  ASSERT_TRUE(bus.WriteAudio(-150, 150, 1).good());
  ASSERT_TRUE(bus.WriteAudio(0, 100, 1).good());
  // The jump from 99 to 175 leaves the pause to the drive. The 80 blocks are 50 of track 2 and 30
  // of track 3, so one write crosses the track boundary at 225.
  ASSERT_TRUE(bus.WriteAudio(175, 80, 2).good());  // tracks 2 and 3 run on
  ASSERT_TRUE(bus.Sync().good());

  // A 4-byte header and four 8-byte descriptors, three tracks and the lead-out, make 36 bytes. The
  // length field leaves out its own two bytes, hence 34, and the start addresses sit at offset 8
  // and every eight bytes after it.
  const Reply toc = bus.In({0x43, 0, 0, 0, 0, 0, 0, 0, 36, 0}, 36);
  ASSERT_TRUE(toc.good()) << toc.sense();
  EXPECT_EQ(Get16(&toc.data[0]), 34);
  EXPECT_EQ(Get32(&toc.data[8]), 0u);
  EXPECT_EQ(Get32(&toc.data[16]), 175u);
  EXPECT_EQ(Get32(&toc.data[24]), 225u);
  EXPECT_EQ(Get32(&toc.data[32]), 255u);
  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 34, 0}, 34);
  // The low two bits are the disc status; 2 means complete.
  EXPECT_EQ(di.data[2] & 0x03, 2);
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(-150), -150, 1));
  // Block 120 lies in the pause from 100 to 174, which must read as digital silence.
  EXPECT_EQ(bus.unit().ReadBlock(120), std::vector<uint8_t>(emu::kSectorBytes, 0));
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(230), 230, 2));
  // pregap holds the address where the pause starts, not its length of 75 blocks.
  EXPECT_EQ(bus.unit().medium().track(2)->pregap, 100);
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(SessionAtOnce, TrackNumbersAreBinaryAndATenthTrackIsTrack0A) {
  std::vector<CueEntry> entries{{0x01, 0x00, 0x00, 0x01, -150}, {0x01, 0x01, 0x00, 0x01, -150}};
  // Each track is 20 blocks long, so track 10 starts at (10 - 1) * 20 = 180 and runs to the
  // lead-out at 200. Its number goes out as 0x0A, where BCD would give 0x10.
  for (uint8_t track = 1; track <= 10; ++track)
    entries.push_back({0x01, track, 0x01, 0x00, (track - 1) * 20});
  entries.push_back({0x01, 0xAA, 0x01, 0x01, 200});
  Bus bus;
  ASSERT_TRUE(bus.SetWrite(2, 0, 0).good());
  const auto cue = BuildCue(entries);
  ASSERT_TRUE(
      bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue).good());
  ASSERT_TRUE(bus.WriteAudio(0, 200).good());  // the drive writes track 1's pregap
  ASSERT_TRUE(bus.Sync().good());
  ASSERT_EQ(bus.unit().medium().tracks.size(), 10u);
  EXPECT_EQ(bus.unit().medium().track(10)->start, 180);
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(SessionAtOnce, CueSheetsADriveRefuses) {
  // The label names the broken rule and is printed when a check fails. Some breaks show only once
  // encoded: -100 becomes 00:00:50, and 0x64 is track 100. The 4 in 0x41 marks a data track, which
  // form 00, plain audio, does not fit.
  const std::vector<std::pair<const char*, std::vector<CueEntry>>> bad = {
      {"no lead-in entry", {{0x01, 0x01, 0x01, 0x00, 0}, {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"first track not at 00:00:00",
       {{0x01, 0x00, 0x00, 0x01, -150},
        {0x01, 0x01, 0x00, 0x00, -100},
        {0x01, 0x01, 0x01, 0x00, 0},
        {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"tracks skip a number",
       {{0x01, 0x00, 0x00, 0x01, -150},
        {0x01, 0x01, 0x00, 0x00, -150},
        {0x01, 0x01, 0x01, 0x00, 0},
        {0x01, 0x03, 0x01, 0x00, 50},
        {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"a track without index 01",
       {{0x01, 0x00, 0x00, 0x01, -150},
        {0x01, 0x01, 0x00, 0x00, -150},
        {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"equal times",
       {{0x01, 0x00, 0x00, 0x01, -150},
        {0x01, 0x01, 0x00, 0x00, -150},
        {0x01, 0x01, 0x01, 0x00, 0},
        {0x01, 0x02, 0x01, 0x00, 0},
        {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"track number past 99",
       {{0x01, 0x00, 0x00, 0x01, -150},
        {0x01, 0x01, 0x00, 0x00, -150},
        {0x01, 0x01, 0x01, 0x00, 0},
        {0x01, 0x64, 0x01, 0x00, 50},
        {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"unknown data form",
       {{0x01, 0x00, 0x00, 0x01, -150},
        {0x01, 0x01, 0x00, 0x00, -150},
        {0x01, 0x01, 0x01, 0x07, 0},
        {0x01, 0xAA, 0x01, 0x01, 100}}},
      {"audio data form in a data track",
       {{0x41, 0x00, 0x00, 0x01, -150},
        {0x41, 0x01, 0x00, 0x00, -150},
        {0x41, 0x01, 0x01, 0x00, 0},
        {0x41, 0xAA, 0x01, 0x01, 100}}},
  };
  for (const auto& [name, entries] : bad) {
    // A new bus for each sheet keeps violations from adding up, so the count of 1 below belongs to
    // this sheet alone.
    Bus bus;
    ASSERT_TRUE(bus.SetWrite(2, 0, 0).good());
    const auto cue = BuildCue(entries);
    const Reply r = bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue);
    // 5/26/00 is an illegal request with an invalid field in the parameter list, so the complaint
    // is about the sheet and not the command block.
    EXPECT_EQ(r.sense(), "5/26/00") << name;
    EXPECT_EQ(bus.unit().violations().size(), 1u) << name;
  }
}

// Data form 11h: the host sends whole 2352-byte mode 1 sectors, sync and
// header included, and the disc holds them as sent.
TEST(SessionAtOnce, RawDataSectorsLandAsSent) {
  Bus bus;
  ASSERT_TRUE(bus.SetWrite(2, 0, 4).good());
  // Form 14 covers the stretches the host does not send, so the single write below starts at 0 and
  // stops at the lead-out, 20.
  const auto cue = BuildCue({{0x41, 0x00, 0x00, 0x14, -150},
                             {0x41, 0x01, 0x00, 0x14, -150},
                             {0x41, 0x01, 0x01, 0x11, 0},
                             {0x41, 0xAA, 0x01, 0x14, 20}});
  ASSERT_TRUE(
      bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue).good());
  // The audio pattern is only filler here. The loop overwrites the first 16 bytes of each sector,
  // and the rest still differs from block to block.
  auto sectors = AudioBlocks(0, 20, 3);
  for (int32_t b = 0; b < 20; ++b) {
    uint8_t* sector = &sectors[static_cast<size_t>(b) * emu::kSectorBytes];
    const emu::Msf t = emu::LbaToMsf(b);
    // The sync field is 00, ten FF bytes, 00. The header after it takes the time in BCD, unlike
    // the cue sheet, and then the mode: block 5 gets 00 02 05 01.
    std::fill(sector, sector + 12, 0xFF);
    sector[0] = sector[11] = 0;
    sector[12] = emu::ToBcd(t.minute);
    sector[13] = emu::ToBcd(t.second);
    sector[14] = emu::ToBcd(t.frame);
    sector[15] = 1;
  }
  ASSERT_TRUE(bus.Out({0xAA, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0}, sectors).good());
  ASSERT_TRUE(bus.Sync().good());
  const std::vector<uint8_t> fifth(sectors.begin() + 5 * emu::kSectorBytes,
                                   sectors.begin() + 6 * emu::kSectorBytes);
  EXPECT_EQ(bus.unit().ReadBlock(5), fifth);
  // READ(10) gives only the 2048 user bytes of a mode 1 sector. They follow 12 sync and 4 header
  // bytes, hence the offset of 16 below.
  const Reply user = bus.In({0x28, 0, 0, 0, 0, 5, 0, 0, 1, 0}, 2048);
  ASSERT_TRUE(user.good()) << user.sense();
  EXPECT_EQ(user.data, std::vector<uint8_t>(fifth.begin() + 16, fifth.begin() + 16 + 2048));
  EXPECT_TRUE(bus.unit().violations().empty());
}

TEST(SessionAtOnce, TestWriteLeavesTheDiscBlank) {
  Bus bus;
  ASSERT_TRUE(bus.SetWrite(2, 0, 0, 0, true).good());
  const auto cue = ThreeTracks();
  ASSERT_TRUE(
      bus.Out({0x5D, 0, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(cue.size()), 0}, cue).good());
  // One write covers the pregap and track 1, -150 to 99.
  ASSERT_TRUE(bus.WriteAudio(-150, 250, 1).good());
  ASSERT_TRUE(bus.WriteAudio(175, 80, 2).good());
  ASSERT_TRUE(bus.Sync().good());
  // All 330 blocks were accepted, yet no track exists and the next writable address is still 0.
  EXPECT_TRUE(bus.unit().medium().tracks.empty());
  EXPECT_EQ(bus.NextWritable(), 0);
  EXPECT_TRUE(bus.unit().violations().empty());
}

}  // namespace
}  // namespace emu_test
