// A plan that fills the disc: planned on the recorder's own disc object over
// an emulated unit whose disc ends early, one block over, exactly at and one
// block under what the unit can really take. Track-at-once, every track ends
// in two run-out blocks that must lie before the last possible lead-out
// start; a plan too long for them is refused before anything is written,
// and one that fits is written to its last block. Disc-at-once writes no
// run-out: the lead-out may start right behind the last track.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/models/dev_atapi_recorder.h"
#include "tests/devlib/write_cd_bench.h"

namespace write_bench {
namespace {

// The last possible start of the lead-out on the emulated disc.
constexpr int32_t kCapacity = 1000;
constexpr int32_t kGap = 150;

struct FillCase {
  const char* name;
  std::vector<int32_t> blocks;  // of each track; the last one is off by `over`
  int32_t over;                 // -1, 0 or 1 block past what fits
};

std::vector<uint64_t> Lengths(const FillCase& c) {
  std::vector<uint64_t> lengths;
  for (size_t i = 0; i < c.blocks.size(); ++i) {
    const int32_t blocks = c.blocks[i] + (i + 1 == c.blocks.size() ? c.over : 0);
    lengths.push_back(static_cast<uint64_t>(blocks) * kBlock);
  }
  return lengths;
}

// What fits track-at-once: one track of 998 blocks and its run-out; two
// tracks of 300 and 546 blocks with a run-out each and the gap between.
const FillCase kTrackAtOnceCases[] = {
    {"OneTrackOver", {998}, 1},
    {"OneTrackAtTheLimit", {998}, 0},
    {"OneTrackUnder", {998}, -1},
    {"TwoTracksOver", {300, 546}, 1},
    {"TwoTracksAtTheLimit", {300, 546}, 0},
};

class FullDiscTrackAtOnce : public WriteCdBench, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FullDiscTrackAtOnce, IsRefusedBeforeAnythingIsWrittenOrWrittenToItsEnd) {
  const FillCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  unit_->medium().capacity = kCapacity;
  ASSERT_NO_FATAL_FAILURE(Plan(Lengths(c), true));
  unit_->log().Clear();
  const bool fits = c.over <= 0;
  const zelk::WriteSettings settings = Settings(false, false, true);
  EXPECT_EQ(recorder->CanCDBeWritten(disc.get(), &settings, 0), fits);
  EXPECT_EQ(Write(settings), fits);
  if (!fits) {
    EXPECT_EQ(sink->Count(zelk::kMsgCapacityExceeded), 2);
    EXPECT_TRUE(unit_->medium().tracks.empty());
    for (const std::string& line : unit_->log().lines())
      EXPECT_FALSE(line.starts_with("AA ")) << line;
    return;
  }
  EXPECT_EQ(sink->Count(zelk::kMsgCapacityExceeded), 0);
  ASSERT_EQ(unit_->medium().tracks.size(), c.blocks.size());
  for (size_t i = 0; i < c.blocks.size(); ++i)
    ExpectTrack(static_cast<int>(i + 1), Lengths(c)[i] / kBlock);
  const int32_t end = unit_->medium().tracks.back().end();
  EXPECT_EQ(end, kCapacity + c.over);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
}

INSTANTIATE_TEST_SUITE_P(Plans, FullDiscTrackAtOnce, ::testing::ValuesIn(kTrackAtOnceCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                           return std::string(info.param.name);
                         });

// The generic recorder writes track-at-once only; one that says it can write
// disc-at-once lets the check judge the same plans by the disc-at-once rule.
class DiscAtOnceClaimingRecorder final : public devlib::Dev_ATAPIRecorder {
 public:
  using Dev_ATAPIRecorder::Dev_ATAPIRecorder;
  bool SupportsDAO() override { return true; }
};

// What fits disc-at-once: one track of 1000 blocks; two tracks of 300 and
// 550 blocks with the gap between.
const FillCase kDiscAtOnceCases[] = {
    {"OneTrackOver", {kCapacity}, 1},
    {"OneTrackAtTheLimit", {kCapacity}, 0},
    {"OneTrackUnder", {kCapacity}, -1},
    {"TwoTracksOver", {300, kCapacity - 300 - kGap}, 1},
    {"TwoTracksAtTheLimit", {300, kCapacity - 300 - kGap}, 0},
};

class FullDiscDiscAtOnce : public WriteCdBench, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FullDiscDiscAtOnce, NeedsNoRoomForARunOut) {
  const FillCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartWith<DiscAtOnceClaimingRecorder>(GenericRecorder()));
  unit_->medium().capacity = kCapacity;
  ASSERT_NO_FATAL_FAILURE(Plan(Lengths(c), true));
  const bool fits = c.over <= 0;
  const zelk::WriteSettings settings = Settings(false, true, true);
  EXPECT_EQ(recorder->CanCDBeWritten(disc.get(), &settings, 0), fits);
  EXPECT_EQ(sink->Count(zelk::kMsgCapacityExceeded), fits ? 0 : 1);
  // Track-at-once, the same plan lacks room for the run-out of its tracks.
  const zelk::WriteSettings trackAtOnce = Settings(false, false, true);
  EXPECT_FALSE(recorder->CanCDBeWritten(disc.get(), &trackAtOnce, 0));
}

INSTANTIATE_TEST_SUITE_P(Plans, FullDiscDiscAtOnce, ::testing::ValuesIn(kDiscAtOnceCases),
                         [](const ::testing::TestParamInfo<FillCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace write_bench
