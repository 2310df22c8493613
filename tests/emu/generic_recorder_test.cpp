// The command sequence of the generic ATAPI track-at-once recorder, byte for
// byte as it sends it: against a unit that takes what such units took, and
// against a strict unit that refuses its short page length and its copied
// PS bit.
#include <gtest/gtest.h>

#include "emu_bus.h"

namespace emu_test {
namespace {

using emu::Get16;
using emu::Get32;

// The page found by walking the mode data from byte 8, as the recorder does.
std::vector<uint8_t> SensePage(Bus& bus, uint8_t code) {
  const Reply r = bus.In({0x5A, 0, code, 0, 0, 0, 0, 0x1C, 0, 0}, 7168);
  EXPECT_TRUE(r.good()) << r.sense();
  const size_t at = 8 + Get16(&r.data[6]);
  return {r.data.begin() + static_cast<long>(at),
          r.data.begin() + static_cast<long>(at) + r.data[at + 1] + 2};
}

Reply SelectPage(Bus& bus, const std::vector<uint8_t>& page52) {
  std::vector<uint8_t> list(8 + page52.size(), 0);
  std::copy(page52.begin(), page52.end(), list.begin() + 8);
  return bus.Out({0x55, 0x10, 0, 0, 0, 0, 0, 0, 0x3C, 0}, list);
}

// Speed, configuration, one audio track, flush, fixation, free blocks.
void WriteOneTrack(Bus& bus, std::vector<Reply>& selects) {
  const auto caps = SensePage(bus, 0x2A);
  EXPECT_EQ(Get16(&caps[18]) / 176, 8);
  const uint16_t speed = 4 * 177;
  ASSERT_TRUE(
      bus.None({0xBB, 0, speed >> 8, speed & 0xFF, speed >> 8, speed & 0xFF, 0, 0, 0, 0, 0, 0})
          .good());
  EXPECT_EQ(Get16(&SensePage(bus, 0x2A)[20]), 704);

  std::vector<uint8_t> fresh(52, 0);
  fresh[0] = 0x05;
  fresh[1] = 0x30;
  fresh[2] = 0x01;
  fresh[15] = 150;
  selects.push_back(SelectPage(bus, fresh));

  auto page = SensePage(bus, 0x05);
  page.resize(52);
  page[2] = 0x01;
  std::fill(page.begin() + 10, page.begin() + 14, 0);
  page[14] = 0;
  page[15] = 150;
  page[4] = 0;
  page[3] = 0xC0;
  page[8] = 0;
  selects.push_back(SelectPage(bus, page));

  const Reply info = bus.In({0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0x1C, 0}, 28);
  ASSERT_TRUE(info.good());
  const int32_t nwa = static_cast<int32_t>(Get32(&info.data[12]));
  for (int32_t lba = nwa; lba < nwa + 300; lba += 27)
    bus.WriteAudio(lba, std::min(27, nwa + 300 - lba), 7);
  bus.Sync();
  bus.Sync();
  bus.None({0, 0, 0, 0, 0, 0});
  bus.None({0x5B, 0, 0x02, 0, 0, 1, 0, 0, 0, 0});
  bus.None({0, 0, 0, 0, 0, 0});
}

TEST(GenericRecorderSequence, AUnitLikeThoseItWasWrittenForTakesItWhole) {
  emu::UnitConfig config;
  config.lenientPageLength = true;
  config.saveablePages = false;
  Bus bus(config);
  std::vector<Reply> selects;
  WriteOneTrack(bus, selects);
  for (const Reply& r : selects)
    EXPECT_TRUE(r.good()) << r.sense();
  EXPECT_TRUE(bus.unit().violations().empty()) << bus.unit().violations().front().what;
  const emu::Medium& m = bus.unit().medium();
  ASSERT_EQ(m.tracks.size(), 1u);
  EXPECT_EQ(m.tracks[0].length, 302);  // 300 blocks and the run-out
  // Page 05 said "next session allowed", so the disc stays open.
  const Reply di = bus.In({0x51, 0, 0, 0, 0, 0, 0, 0, 0x20, 0}, 32);
  EXPECT_EQ(di.data[2] & 0x03, 1);
  EXPECT_TRUE(BlockMatches(bus.unit().ReadBlock(299), 299, 7));
}

TEST(GenericRecorderSequence, AStrictUnitRefusesTheShortPageAndTheCopiedPsBit) {
  Bus bus;
  std::vector<Reply> selects;
  WriteOneTrack(bus, selects);
  ASSERT_EQ(selects.size(), 2u);
  EXPECT_EQ(selects[0].sense(), "5/26/00");
  EXPECT_EQ(selects[1].sense(), "5/26/00");
  const auto& v = bus.unit().violations();
  ASSERT_GE(v.size(), 2u);
  EXPECT_NE(v[0].what.find("page length 48"), std::string::npos) << v[0].what;
  EXPECT_NE(v[1].what.find("PS bit"), std::string::npos) << v[1].what;
}

}  // namespace
}  // namespace emu_test
