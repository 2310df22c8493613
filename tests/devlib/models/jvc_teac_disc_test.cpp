// The JVC and TEAC recorders write a disc of three tracks through the whole
// engine: track-at-once, as a simulation, and disc-at-once by sub-code
// areas, each as its unit checks it.
#include "tests/devlib/models/every_family_rows.h"
#include "tests/devlib/models/jvc_teac_rows.h"

namespace model_bench {
namespace {

class JvcTeacFamilyDisc : public ModelDiscBench, public ::testing::WithParamInterface<ModelRow> {};

TEST_P(JvcTeacFamilyDisc, TrackAtOnce) {
  WriteAndCheck(GetParam(), Mode::TrackAtOnce);
}

TEST_P(JvcTeacFamilyDisc, SimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::Simulation);
}

TEST_P(JvcTeacFamilyDisc, DiscAtOnceSimulationLeavesTheDiscBlank) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnceSimulation);
}

TEST_P(JvcTeacFamilyDisc, DiscAtOnce) {
  WriteAndCheck(GetParam(), Mode::DiscAtOnce);
}

// A track shorter than two seconds that ends inside a block is completed to
// its block and then padded with silence to the two-second minimum, the
// length its areas were announced with: the run that ends the track ends it
// for the unit, so the track is closed and the write goes through with the
// audio where the disc's table puts it.
TEST_P(JvcTeacFamilyDisc, ShortTrackEndingInsideABlock) {
  const ModelRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartModel(row));
  disc = zelk::adopt(recorder->CreateDisc(0));
  ASSERT_TRUE(disc);
  ASSERT_TRUE(disc->SetMultisession(false));
  zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
  ASSERT_TRUE(session);
  AddTrack(session.get(), TaggedAudio(1, write_bench::kSecond + 1000));
  AddTrack(session.get(), TaggedAudio(2, 2 * write_bench::kSecond));
  ASSERT_TRUE(Write(SettingsFor(Mode::TrackAtOnce)));
  if (row.settleMs != 0)
    clock_.SleepMs(row.settleMs);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
  const std::vector<TocTrack> toc = ReadToc();
  ASSERT_EQ(toc.size(), 3u);
  for (size_t t = 0; t < 2; ++t) {
    SCOPED_TRACE("track " + std::to_string(t + 1));
    std::vector<uint8_t> expected = audio[t];
    expected.resize((expected.size() + kBlock - 1) / kBlock * kBlock, 0);
    for (size_t b = 0; b < expected.size() / kBlock; ++b) {
      const std::vector<uint8_t> sent(expected.begin() + static_cast<long>(b * kBlock),
                                      expected.begin() + static_cast<long>((b + 1) * kBlock));
      ASSERT_EQ(ImageBlock(toc[t].start + static_cast<int32_t>(b)), sent) << "block " << b;
    }
    const auto end = toc[t].start + static_cast<int32_t>(expected.size() / kBlock);
    for (int32_t lba = end; lba < toc[t + 1].start && t == 0; ++lba)
      ASSERT_EQ(ImageBlock(lba), std::vector<uint8_t>(kBlock, 0)) << "block " << lba;
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, JvcTeacFamilyDisc, ::testing::ValuesIn(kJvcTeacRows), RowName);

}  // namespace

std::span<const ModelRow> JvcTeacFamilyRows() {
  return kJvcTeacRows;
}

}  // namespace model_bench
