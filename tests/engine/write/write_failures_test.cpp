// How a write through the whole engine ends when something goes wrong on
// the way, each fault played by the emulated recorder's fault script: the
// reports that say why, what the medium holds, and the tray.
#include <gtest/gtest.h>

#include "tests/devlib/write_cd_bench.h"

namespace write_bench {
namespace {

using zelk::Operation;
using zelk::Phase;

class WriteFailures : public WriteCdBench {
 protected:
  // The last reports of the write, oldest first.
  std::vector<int32_t> LastCodes(size_t n) {
    std::vector<int32_t> codes;
    for (const Coded& c : sink->WriteReports())
      codes.push_back(std::get<2>(c));
    if (codes.size() > n)
      codes.erase(codes.begin(), codes.end() - static_cast<ptrdiff_t>(n));
    return codes;
  }
  // The fault that fires before the unit's next command.
  void BeforeNextCommand(emu::FaultAction action) {
    emu::FaultRule rule;
    rule.opcode = -1;
    rule.occurrence = static_cast<int>(unit_->log().lines().size()) + 1;
    rule.action = action;
    rule.swapTo.kind = emu::MediumKind::BlankCdr80;
    unit_->faults().Add(rule);
  }
};

// Another disc went in after the plan was made: nothing is written, the
// tray stays shut, and no general failure follows the reason.
TEST_F(WriteFailures, SwappedDiscIsLostBeforeAnythingIsWritten) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond}));
  BeforeNextCommand(emu::FaultAction::SwapDisc);
  EXPECT_FALSE(Write(Settings()));
  EXPECT_EQ(sink->WriteReports(),
            (std::vector<Coded>{{Operation::Write, Phase::Failed, zelk::kMsgCdLost}}));
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_FALSE(unit_->trayOpen());
}

TEST_F(WriteFailures, BufferTooSmallForOneBlockWrite) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond}));
  EXPECT_FALSE(Write(Settings(false, false, false, 65536)));
  EXPECT_EQ(sink->Count(zelk::kMsgBufferTooSmall), 1);
  EXPECT_EQ(LastCodes(1), std::vector<int32_t>{zelk::kMsgWriteFailed});
  EXPECT_EQ(sink->blockWrites, 0);
  EXPECT_TRUE(unit_->trayOpen());
}

// Stopped after two block writes of the first track: the unit is given its
// moment, reset, and the tray opened unless the client keeps it shut.
class AbortDuringTheFirstTrack : public WriteFailures,
                                 public ::testing::WithParamInterface<bool> {};

TEST_P(AbortDuringTheFirstTrack, EndsTheWrite) {
  const bool noEject = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond, 10 * kSecond}));
  sink->abortWhen = [this] { return sink->blockWrites >= 2; };
  EXPECT_FALSE(Write(Settings(false, false, noEject)));
  EXPECT_EQ(LastCodes(5),
            (std::vector<int32_t>{zelk::kMsgWritePartDone, zelk::kMsgUserAborted,
                                  zelk::kMsgResettingDevice, zelk::kMsgRecordingCompleted,
                                  zelk::kMsgWriteFailed}));
  EXPECT_EQ(sink->blockWrites, 2);
  EXPECT_EQ(sink->Count(zelk::kMsgWritingTrack), 1);
  EXPECT_EQ(unit_->trayOpen(), !noEject);
}

INSTANTIATE_TEST_SUITE_P(TrayOpenedOrKept, AbortDuringTheFirstTrack, ::testing::Bool(),
                         ::testing::PrintToStringParamName());

// A unit that stops taking blocks: within the first ring-full of a track it
// is the unit's error, after more than a ring-full an underrun. Either way
// the blocks before the failure are on the disc and the write says why.
TEST_F(WriteFailures, BlockWriteFailingEarlyIsTheUnits) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder({"after 100 write_fail"})));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond}));
  EXPECT_FALSE(Write(Settings()));
  EXPECT_EQ(sink->Count(zelk::kMsgCouldNotWrite), 1);
  EXPECT_EQ(sink->TextOf(zelk::kMsgCouldNotWrite),
            "MEDIUM ERROR - WRITE ERROR - LOSS OF STREAMING(3:0C/09)")
      << "the unit's reason goes with the failure";
  EXPECT_EQ(sink->Count(zelk::kMsgBufferUnderrun), 0);
  EXPECT_EQ(LastCodes(3),
            (std::vector<int32_t>{zelk::kMsgResettingDevice, zelk::kMsgRecordingCompleted,
                                  zelk::kMsgWriteFailed}));
  EXPECT_TRUE(unit_->trayOpen());
}

// A disc taken out in the middle of a track: the failure carries what the
// unit said, that its medium changed.
TEST_F(WriteFailures, DiscTakenOutDuringTheWriteIsNamed) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder({"op AA #5 swap none"})));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond}));
  EXPECT_FALSE(Write(Settings()));
  EXPECT_EQ(sink->TextOf(zelk::kMsgCouldNotWrite),
            "UNIT ATTENTION - NOT READY TO READY CHANGE, MEDIUM MAY HAVE CHANGED(6:28/00)");
}

TEST_F(WriteFailures, BlockWriteFailingAfterARingFullIsAnUnderrun) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder({"after 500 write_fail"})));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond}));
  // 100 blocks of ring: the failure comes several ring-fulls into the track.
  EXPECT_FALSE(Write(Settings(false, false, false, 100 * kBlock)));
  EXPECT_EQ(sink->Count(zelk::kMsgBufferUnderrun), 1);
  EXPECT_EQ(sink->TextOf(zelk::kMsgBufferUnderrun),
            "MEDIUM ERROR - WRITE ERROR - LOSS OF STREAMING(3:0C/09)");
  EXPECT_EQ(sink->Count(zelk::kMsgCouldNotWrite), 0);
  EXPECT_EQ(LastCodes(1), std::vector<int32_t>{zelk::kMsgWriteFailed});
}

// A source that breaks part-way: the track is finished with silence and the
// write goes through, but the client is told once, as an error, which track
// is silent from where.
TEST_F(WriteFailures, FailingSourceIsContinuedWithSilence) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({3 * kSecond}));
  zelk::Ref<zelk::ISession> session = zelk::adopt(disc->GetSession(0));
  const uint64_t length = 4 * kSecond;
  const uint64_t breaksAt = kSecond + 1234;
  auto broken = zelk::adopt(new zelk::testing::ScriptedStream(
      2, breaksAt, length, zelk::testing::ScriptedStream::After::kFail));
  ASSERT_NO_FATAL_FAILURE(AttachTrack(session.get(), broken.get()));
  audio.push_back(zelk::testing::TaggedBytes(2, breaksAt));
  audio.back().resize(length, 0);

  ASSERT_TRUE(Write(Settings()));
  ExpectTrack(1, 225);
  ExpectTrack(2, 300);
  EXPECT_EQ(sink->Of(Operation::Stream),
            (std::vector<Coded>{{Operation::Stream, Phase::Failed, -16},
                                {Operation::Stream, Phase::Progress, 42}}));
}

// A block write that never completes: the wait for it is bounded, the write
// fails with the unit's error, and the pending command is not left behind.
TEST_F(WriteFailures, UnitThatStopsAnsweringEndsTheWrite) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder({"op AA #3 pending never"})));
  ASSERT_NO_FATAL_FAILURE(Plan({10 * kSecond}));
  const uint64_t before = clock_.NowMs();
  EXPECT_FALSE(Write(Settings()));
  EXPECT_GE(clock_.NowMs() - before, 150000u);
  EXPECT_EQ(sink->Count(zelk::kMsgCouldNotWrite), 1);
  EXPECT_EQ(LastCodes(1), std::vector<int32_t>{zelk::kMsgWriteFailed});
  EXPECT_EQ(host_.pendingCount(), 0u);
}

}  // namespace
}  // namespace write_bench
