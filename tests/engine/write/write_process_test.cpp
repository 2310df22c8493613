// A planned audio disc written through the whole engine to the emulated
// generic ATAPI recorder: the reports the client sees, in order, and what the
// unit's medium and image hold afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/devlib/models/dev_atapi_recorder.h"
#include "tests/devlib/write_cd_bench.h"

namespace write_bench {
namespace {

using zelk::Operation;
using zelk::Phase;

constexpr Phase kProgress = Phase::Progress;
constexpr Phase kDone = Phase::Done;

// Three tracks track-at-once: 1000 bytes (its own block and 149 of silence),
// exactly one second (150 blocks), and a longer one ending mid-block.
class WriteProcessOnEmulator : public WriteCdBench {
 protected:
  void PlanThreeTracks() { Plan({1000, kSecond, 400 * kBlock + 5}); }
};

TEST_F(WriteProcessOnEmulator, TrackAtOnceDiscHoldsTheAudioAsPadded) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  ASSERT_TRUE(Write(Settings()));

  const std::vector<Coded> perTrack = {{Operation::Write, kProgress, zelk::kMsgPreBuffering},
                                       {Operation::Write, kProgress, zelk::kMsgWritingTrack},
                                       {Operation::Write, kProgress, zelk::kMsgWritePartDone}};
  std::vector<Coded> expected = {{Operation::Write, kProgress, zelk::kMsgChecksOk},
                                 {Operation::Write, kProgress, zelk::kMsgWriteSettings},
                                 {Operation::Write, kProgress, zelk::kMsgPreBuffering},
                                 {Operation::Write, kProgress, zelk::kMsgRecordingCd},
                                 {Operation::Write, kProgress, zelk::kMsgWritingTrack},
                                 {Operation::Write, kProgress, zelk::kMsgWritePartDone}};
  expected.insert(expected.end(), perTrack.begin(), perTrack.end());
  expected.insert(expected.end(), perTrack.begin(), perTrack.end());
  expected.insert(expected.end(), {{Operation::Write, kProgress, zelk::kMsgWritingLeadOut},
                                   {Operation::Write, kDone, zelk::kMsgRecordingCompleted},
                                   {Operation::Write, kDone, zelk::kMsgDetachingCd},
                                   {Operation::Write, kDone, zelk::kMsgNoError}});
  EXPECT_EQ(sink->WriteReports(), expected);
  // 150 + 150 + 401 blocks in writes of at most 27.
  EXPECT_EQ(sink->blockWrites, 6 + 6 + 15);

  ASSERT_EQ(unit_->medium().tracks.size(), 3u);
  ExpectTrack(1, 150);
  ExpectTrack(2, 150);
  ExpectTrack(3, 401);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Appendable);
  EXPECT_TRUE(unit_->trayOpen());
  EXPECT_FALSE(disc->IsAttached());

  ASSERT_FALSE(sink->progress.empty());
  EXPECT_TRUE(std::is_sorted(sink->progress.begin(), sink->progress.end()));
  EXPECT_GT(sink->progress.back(), 100);  // padding counts as written
  EXPECT_FALSE(sink->fill.empty());
}

// What the wizard asks for an audio CD: one session, finalized, no
// multisession. The disc comes out closed for good, as ordinary CD players
// need it; a client that keeps the tray shut finds it shut.
TEST_F(WriteProcessOnEmulator, AnAudioCdToBeFinalizedComesOutComplete) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({2 * kSecond, 3 * kSecond}, true));
  ASSERT_TRUE(disc->IsFinalized());
  ASSERT_FALSE(disc->IsMultisession());
  ASSERT_TRUE(Write(Settings(false, false, true)));
  ExpectTrack(1, 150);
  ExpectTrack(2, 225);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
  EXPECT_EQ(unit_->pages().multiSession(), 0);
  EXPECT_FALSE(unit_->trayOpen());
  EXPECT_EQ(sink->Count(zelk::kMsgCouldNotWrite), 0);
}

// A test write sends the same commands as the real one, up to the close of
// the session, but for the page 05 readings that confirm the test write, and
// leaves the disc blank, with the disc object still attached to it; the real
// write that follows then fills it. What the unit is asked afterwards depends
// on what each disc holds.
TEST_F(WriteProcessOnEmulator, SimulationRunsEveryCommandAndLeavesTheDiscBlank) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
  auto opcodes = [this] {
    std::vector<std::string> sent;
    for (const std::string& line : unit_->log().lines())
      sent.push_back(line.substr(0, line.find(' ')));
    unit_->log().Clear();
    const auto close = std::find(sent.rbegin(), sent.rend(), "5B");
    EXPECT_NE(close, sent.rend());
    sent.erase(close.base(), sent.end());
    return sent;
  };
  unit_->log().Clear();
  // The tray stays shut, so the disc is still there for the second write.
  ASSERT_TRUE(Write(Settings(true, false, true)));
  const std::vector<std::string> simulated = opcodes();
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
  EXPECT_TRUE(disc->IsAttached());
  const auto reports = sink->WriteReports();
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[reports.size() - 2],
            Coded(Operation::Write, kDone, zelk::kMsgRecordingCompleted));
  EXPECT_EQ(reports.back(), Coded(Operation::Write, kDone, zelk::kMsgNoError));
  EXPECT_EQ(sink->blockWrites, 6 + 6 + 15);

  ASSERT_TRUE(Write(Settings(false, false, true)));
  const std::vector<std::string> real = opcodes();
  auto withoutModeSense = [](std::vector<std::string> sent) {
    std::erase(sent, "5A");
    return sent;
  };
  EXPECT_EQ(withoutModeSense(simulated), withoutModeSense(real));
  EXPECT_GT(std::count(simulated.begin(), simulated.end(), "5A"),
            std::count(real.begin(), real.end(), "5A"))
      << "the test write is read back";
  ExpectTrack(1, 150);
}

// A second session on the disc the first write left open: only the new
// session is written, behind the first, and the first stays as it was.
TEST_F(WriteProcessOnEmulator, SecondSessionIsWrittenBehindTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({2 * kSecond}));
  ASSERT_TRUE(Write(Settings(false, false, true)));
  ASSERT_NO_FATAL_FAILURE(Plan({3 * kSecond, 1000}));
  ASSERT_EQ(disc->FirstNewSessionIndex(), 1);
  ASSERT_TRUE(Write(Settings(false, false, true)));

  ASSERT_EQ(unit_->medium().tracks.size(), 3u);
  ExpectTrack(1, 150);
  ExpectTrack(2, 225);
  ExpectTrack(3, 150);
  EXPECT_EQ(unit_->medium().track(2)->session, 2);
  EXPECT_GT(unit_->medium().track(2)->start, unit_->medium().track(1)->end());
  EXPECT_EQ(sink->Count(zelk::kMsgWritingTrack), 3);
}

// A buffer asked of the recorder outside a write reports through the
// recorder and so holds it; the recorder must not hold the buffer in turn,
// or neither is ever freed and the unit never closed.
TEST_F(WriteProcessOnEmulator, ABufferAskedForOutsideAWriteIsNotKept) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  auto count = [this] {
    recorder->AddRef();
    return recorder->Release();
  };
  const int32_t before = count();
  zelk::IBuffer* buffer = recorder->CreateWriteBuffer(16777216, kBlock);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Release(), 0);
  EXPECT_EQ(count(), before);
}

// The generic recorder cannot write disc-at-once: the check says so before
// anything reaches the unit, and the tray stays as it was.
TEST_F(WriteProcessOnEmulator, DiscAtOnceIsRefusedByAUnitWithoutIt) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond, 10 * kSecond}, true));
  unit_->log().Clear();
  EXPECT_FALSE(Write(Settings(false, true)));
  EXPECT_EQ(
      sink->Of(Operation::CanBeWritten),
      (std::vector<Coded>{{Operation::CanBeWritten, Phase::Failed, zelk::kMsgDaoNotSupported}}));
  EXPECT_EQ(sink->WriteReports(),
            (std::vector<Coded>{{Operation::Write, Phase::Failed, zelk::kMsgCanBeWrittenFailed}}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_FALSE(unit_->trayOpen());
}

// A unit that claims disc-at-once but whose device class has no way to
// write it: the session goes through the check, the ring is filled, and the
// descriptor's preparation lays the session out for the device, which
// refuses; the write ends cleanly with nothing sent.
class DiscAtOnceClaimingRecorder final : public devlib::Dev_ATAPIRecorder {
 public:
  using Dev_ATAPIRecorder::Dev_ATAPIRecorder;
  bool SupportsDAO() override { return true; }
};

TEST_F(WriteProcessOnEmulator, DiscAtOnceGoesAsFarAsTheUnitAllows) {
  ASSERT_NO_FATAL_FAILURE(StartWith<DiscAtOnceClaimingRecorder>(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({1000, 10 * kSecond}, true));
  EXPECT_FALSE(Write(Settings(false, true)));
  EXPECT_EQ(sink->WriteReports(),
            (std::vector<Coded>{{Operation::Write, kProgress, zelk::kMsgChecksOk},
                                {Operation::Write, kProgress, zelk::kMsgWriteSettings},
                                {Operation::Write, Phase::Begin, zelk::kMsgPreBuffering},
                                {Operation::Write, kProgress, zelk::kMsgRecordingCd},
                                {Operation::Write, kProgress, zelk::kMsgWritingLeadIn},
                                // the class's own reason: it writes no disc-at-once
                                {Operation::Write, Phase::Failed, zelk::kMsgCouldNotWrite},
                                {Operation::Write, kProgress, zelk::kMsgResettingDevice},
                                // the driver's word on the end it could not make
                                {Operation::Write, Phase::Failed, zelk::kMsgCouldNotWrite},
                                {Operation::Write, kDone, zelk::kMsgRecordingCompleted},
                                {Operation::Write, Phase::Failed, zelk::kMsgWriteFailed}}));
  EXPECT_EQ(sink->blockWrites, 0);
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_TRUE(unit_->trayOpen());
}

}  // namespace
}  // namespace write_bench
