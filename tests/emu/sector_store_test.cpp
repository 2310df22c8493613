// The image file as the store keeps it: runs of blocks gathered in memory and
// put into the file in large writes must leave exactly the bytes a block by
// block store would, wherever a run breaks, and reads see the gathered
// blocks before they reach the file.
#include "platform/emu/sector_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "emu_bus.h"

namespace emu_test {
namespace {

std::vector<uint8_t> Blocks(int32_t firstLba, int32_t count) {
  std::vector<uint8_t> v(static_cast<size_t>(count) * emu::kSectorBytes);
  for (size_t i = 0; i < v.size(); ++i)
    v[i] = static_cast<uint8_t>((i / emu::kSectorBytes + firstLba) * 7 + i % 251);
  return v;
}

std::vector<uint8_t> ReadBack(const emu::SectorStore& store, int32_t lba, int32_t count) {
  std::vector<uint8_t> v(static_cast<size_t>(count) * emu::kSectorBytes);
  for (int32_t i = 0; i < count; ++i)
    store.Read(lba + i, v.data() + static_cast<size_t>(i) * emu::kSectorBytes);
  return v;
}

TEST(SectorStore, GatheredRunsLandInTheFileAsWritten) {
  TempDir dir;
  const std::string bin = (dir.path() / "disc.bin").string();
  // Runs of command size and more than a gathering's worth, one that leaves
  // a gap, one that goes back before the others, and a long one right behind
  // a short one still gathered.
  const struct {
    int32_t lba;
    int32_t count;
  } runs[] = {{-150, 27}, {-123, 27}, {-96, 1000}, {904, 3},
              {1000, 5},  {950, 2},   {1005, 2},   {1007, 40}};
  {
    emu::SectorStore store;
    ASSERT_TRUE(store.Open(bin));
    ASSERT_TRUE(store.Truncate(emu::kStoreOrigin));
    for (const auto& r : runs) {
      const auto data = Blocks(r.lba, r.count);
      ASSERT_TRUE(store.WriteRun(r.lba, data.data(), r.count));
      EXPECT_EQ(ReadBack(store, r.lba, r.count), data) << "before it reaches the file";
    }
    ASSERT_TRUE(store.Flush());
    EXPECT_EQ(ReadBack(store, 907, 1), std::vector<uint8_t>(emu::kSectorBytes, 0));
  }
  std::ifstream in(bin, std::ios::binary);
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
  ASSERT_EQ(file.size(), (1047u + 150u) * emu::kSectorBytes);
  for (const auto& r : runs) {
    const auto data = Blocks(r.lba, r.count);
    const auto at = static_cast<long>(r.lba + 150) * emu::kSectorBytes;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + at)) << r.lba;
  }

  // Blocks gathered but not yet in the file are cut by a truncation too.
  emu::SectorStore again;
  ASSERT_TRUE(again.Open(bin));
  const auto more = Blocks(1005, 4);
  ASSERT_TRUE(again.WriteRun(1005, more.data(), 4));
  ASSERT_TRUE(again.Truncate(1007));
  EXPECT_EQ(ReadBack(again, 1005, 2), std::vector<uint8_t>(more.begin(), more.begin() + 2 * 2352));
  EXPECT_EQ(ReadBack(again, 1007, 1), std::vector<uint8_t>(emu::kSectorBytes, 0));
  EXPECT_EQ(std::filesystem::file_size(bin), (1007u + 150u) * emu::kSectorBytes);
}

}  // namespace
}  // namespace emu_test
