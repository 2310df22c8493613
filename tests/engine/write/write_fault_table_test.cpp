// Every way a track-at-once write (real or simulated) can go wrong on the way,
// played by the emulated recorder's fault script on the fake clock: what
// WriteCD answers, what the client is told, the exit code velmoria-burn gives
// for it, and what the disc holds afterwards. Nothing is reported written
// that was not, and only a good write leaves a finalized disc.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/emu/profiles.h"
#include "tests/devlib/write_cd_bench.h"
#include "tools/burn_outcome.h"

namespace write_bench {
namespace {

// The client as velmoria-burn is one: every report goes to the outcome.
class OutcomeSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  explicit OutcomeSink(zelk::IManager* manager) : manager_(manager) {}

  bool OnMessage(zelk::IRecorder*, zelk::Operation op, zelk::Phase, int32_t code,
                 zelk::IValueBag* params) override {
    std::lock_guard lock(mutex);
    outcome.Note(manager_, code, params);
    if (code != 59 && code != 67)
      codes.push_back(code);
    if (op == zelk::Operation::Write && code == zelk::kMsgWritePartDone)
      ++blockWrites;
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override {
    return abortAtBlockWrite > 0 && blockWrites >= abortAtBlockWrite;
  }

  std::mutex mutex;
  burn::WriteOutcome outcome;
  std::vector<int32_t> codes;
  std::atomic<int> blockWrites{0};
  int abortAtBlockWrite = 0;

 private:
  zelk::IManager* manager_;
};

struct FaultRow {
  const char* name;
  std::vector<const char*> faults;
  burn::Outcome outcome;
  // Codes the client must have been told, in this order among the others.
  std::vector<int32_t> told;
  // The second track's source breaks after this many bytes.
  std::optional<uint64_t> sourceBreaksAt = std::nullopt;
  int abortAtBlockWrite = 0;
  // Once every block is out, each look at the clock moves it on this far: a
  // command that never ends is then given up as soon as its bound has passed
  // on the fake clock, while the transport waits for it in real time slices.
  uint64_t clockStepAfterTheData = 0;
  // A close the unit carried out but never answered leaves a finalized disc
  // that the write could not know of; it still says it failed. So does a
  // disc the unit closed but reports otherwise than it was written.
  bool closedUnseen = false;
  // Refused while the write is being set up: the client is told what failed,
  // and WriteCD ends without its own "Failed".
  bool refusedBeforeWriting = false;
  // The unit as a model class's units are, with its habits changed here;
  // the generic recorder when null.
  const char* profile = nullptr;
  void (*habits)(emu::UnitConfig&) = nullptr;
  bool dao = false;
  // A fault that only a real write meets.
  bool realOnly = false;
};

// Two tracks of three seconds: 225 blocks each, nine block writes apiece.
constexpr uint64_t kTrackBytes = 3 * kSecond;
constexpr uint64_t kTrackBlocks = 225;
constexpr int kBlockWritesPerTrack = 9;
// Where the second track's source breaks, and where on the track that is.
constexpr uint64_t kBreaksAt = 100000;
constexpr const char* kBrokenTrackLine =
    "Track 02: its source failed at 00:00:42; silence from there to its end.";

using zelk::kMsgBufferUnderrun;
using zelk::kMsgCheckingDisc;
using zelk::kMsgCouldNotWrite;
using zelk::kMsgGeneralOptionsFailed;
using zelk::kMsgNoError;
using zelk::kMsgReadBackTrackCount;
using zelk::kMsgRecordingCompleted;
using zelk::kMsgResettingDevice;
using zelk::kMsgUserAborted;
using zelk::kMsgWriteFailed;
using zelk::kMsgWritingLeadOut;
constexpr int32_t kFlushing = 57;
constexpr int32_t kSilenceNotice = 42;
constexpr int32_t kFailedRead = -16;

const std::vector<int32_t> kGoodEnd = {kMsgWritingLeadOut, kMsgRecordingCompleted, kMsgNoError};
const std::vector<int32_t> kUnitRefusedABlock = {kMsgCouldNotWrite, kMsgResettingDevice,
                                                 kMsgRecordingCompleted, kMsgWriteFailed};
const std::vector<int32_t> kCloseFailed = {kMsgWritingLeadOut, kMsgCouldNotWrite,
                                           kMsgResettingDevice, kMsgRecordingCompleted,
                                           kMsgWriteFailed};
const std::vector<int32_t> kSyncCacheFailed = {kFlushing, kMsgCouldNotWrite, kMsgResettingDevice,
                                               kMsgRecordingCompleted, kMsgWriteFailed};

const FaultRow kRows[] = {
    {"nothing goes wrong", {}, burn::Outcome::kWritten, kGoodEnd},
    {"write fails at block 100",
     {"after 100 write_fail"},
     burn::Outcome::kNotWritten,
     kUnitRefusedABlock},
    // The plain block writer takes "long write in progress" as the failure
    // it is: the blocks were not taken.
    {"long write in progress",
     {"op AA #3 long_write"},
     burn::Outcome::kNotWritten,
     kUnitRefusedABlock},
    // A unit attention means the unit did not take the blocks: they go
    // again, and the write goes on.
    {"unit attention", {"op AA #3 unit_attention 29"}, burn::Outcome::kWritten, kGoodEnd},
    {"not ready 3 s at fixation", {"op 5B becoming_ready 3000"}, burn::Outcome::kWritten, kGoodEnd},
    {"not ready 3 s before fixation",
     {"op 00 #4 becoming_ready 3000"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"close session fails", {"op 5B check 3/72/00"}, burn::Outcome::kNotWritten, kCloseFailed},
    {"close session never answers",
     {"op 5B pending never"},
     burn::Outcome::kNotWritten,
     kCloseFailed,
     std::nullopt,
     0,
     10000,
     true},
    {"sync cache fails",
     {"op 35 check 3/0C/00"},
     burn::Outcome::kNotWritten,
     {kFlushing, kMsgCouldNotWrite, kMsgResettingDevice, kMsgRecordingCompleted, kMsgWriteFailed}},
    {"tray opened", {"op AA #5 tray_open"}, burn::Outcome::kNotWritten, kUnitRefusedABlock},
    {"medium removed", {"op AA #5 swap none"}, burn::Outcome::kNotWritten, kUnitRefusedABlock},
    // What the unit answers when its image cannot be stored.
    {"image store full",
     {"op AA #5 check 3/0C/00"},
     burn::Outcome::kNotWritten,
     kUnitRefusedABlock},
    {"source cut short mid-track",
     {},
     burn::Outcome::kWrittenWithErrors,
     {kFailedRead, kSilenceNotice, kMsgWritingLeadOut, kMsgRecordingCompleted, kMsgNoError},
     kBreaksAt},
    {"abort at block write 4",
     {},
     burn::Outcome::kNotWritten,
     {kMsgUserAborted, kMsgResettingDevice, kMsgRecordingCompleted, kMsgWriteFailed},
     std::nullopt,
     4},
    // What the unit reports after the write is checked against what was
    // written.
    // An LG unit that does not close the session after disc-at-once by
    // itself, as its class expects: the class closes it.
    {.name = "LG unit leaves the disc-at-once session open",
     .faults = {},
     .outcome = burn::Outcome::kWritten,
     .told = {kMsgWritingLeadOut, kMsgRecordingCompleted, kMsgCheckingDisc, kMsgNoError},
     .profile = "Dev_LG8120B",
     .habits = [](emu::UnitConfig& unit) { unit.finishesSession = false; },
     .dao = true},
    // One that does not close it when told either: the end of the write
    // fails, and the disc is no written disc.
    {.name = "LG unit leaves the disc-at-once session open for good",
     .faults = {"op 35 check 5/2C/00"},
     .outcome = burn::Outcome::kNotWritten,
     .told = {kMsgWritingLeadOut, kMsgRecordingCompleted, kMsgWriteFailed},
     .profile = "Dev_LG8120B",
     .habits = [](emu::UnitConfig& unit) { unit.finishesSession = false; },
     .dao = true,
     .realOnly = true},
    {.name = "unit reports a track less after closing",
     .faults = {"op 5B lose_track"},
     .outcome = burn::Outcome::kNotWritten,
     .told = {kMsgRecordingCompleted, kMsgCheckingDisc, kMsgReadBackTrackCount, kMsgWriteFailed},
     .closedUnseen = true,
     .realOnly = true},

    // Unit attentions: the unit did not carry out the command, which goes
    // again until the unit answers it, at most eight times. The unit's third
    // MODE SELECT (after those of planning and of the free-block count) sets
    // the test-write bit, on for a simulation and off for a real write.
    {"mode select, 2 attentions",
     {"op 55 #3 unit_attention 29 times 2"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"mode select, 3 attentions",
     {"op 55 #3 unit_attention 29 times 3"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"mode select, 8 attentions",
     {"op 55 #3 unit_attention 29 times 8"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"mode select, 9 attentions",
     {"op 55 #3 unit_attention 29 times 9"},
     burn::Outcome::kNotWritten,
     {kMsgGeneralOptionsFailed},
     std::nullopt,
     0,
     0,
     false,
     true},
    {"close session, 2 attentions",
     {"op 5B unit_attention 29 times 2"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"close session, 3 attentions",
     {"op 5B unit_attention 29 times 3"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"close session, 8 attentions",
     {"op 5B unit_attention 29 times 8"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"close session, 9 attentions",
     {"op 5B unit_attention 29 times 9"},
     burn::Outcome::kNotWritten,
     kCloseFailed},
    // The first SYNCHRONIZE CACHE of a track is only a nudge; the second one
    // counts.
    {"sync cache, 2 attentions",
     {"op 35 #2 unit_attention 29 times 2"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"sync cache, 3 attentions",
     {"op 35 #2 unit_attention 29 times 3"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"sync cache, 8 attentions",
     {"op 35 #2 unit_attention 29 times 8"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"sync cache, 9 attentions",
     {"op 35 #2 unit_attention 29 times 9"},
     burn::Outcome::kNotWritten,
     kSyncCacheFailed},
    {"write, 2 attentions",
     {"op AA #3 unit_attention 29 times 2"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"write, 3 attentions",
     {"op AA #3 unit_attention 29 times 3"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"write, 8 attentions",
     {"op AA #3 unit_attention 29 times 8"},
     burn::Outcome::kWritten,
     kGoodEnd},
    {"write, 9 attentions",
     {"op AA #3 unit_attention 29 times 9"},
     burn::Outcome::kNotWritten,
     kUnitRefusedABlock},
    // A disc that may have changed under a running write is not written on.
    {"medium changed on a write",
     {"op AA #3 unit_attention 28"},
     burn::Outcome::kNotWritten,
     kUnitRefusedABlock},
    {"medium changed on close session",
     {"op 5B unit_attention 28"},
     burn::Outcome::kNotWritten,
     kCloseFailed},
    {"medium changed on sync cache",
     {"op 35 #2 unit_attention 28"},
     burn::Outcome::kNotWritten,
     kSyncCacheFailed},
};

void PrintTo(const FaultRow& row, std::ostream* out) {
  *out << row.name;
}

// Whether `wanted` appears in `codes` in its order, other codes between.
bool ToldInOrder(const std::vector<int32_t>& codes, const std::vector<int32_t>& wanted) {
  auto at = codes.begin();
  for (int32_t code : wanted) {
    at = std::find(at, codes.end(), code);
    if (at == codes.end())
      return false;
    ++at;
  }
  return true;
}

int ExitCodeOf(burn::Outcome outcome) {
  switch (outcome) {
    case burn::Outcome::kWritten:
      return burn::kExitWritten;
    case burn::Outcome::kWrittenWithErrors:
      return burn::kExitWrittenWithErrors;
    case burn::Outcome::kNotWritten:
      break;
  }
  return burn::kExitNotWritten;
}

class WriteFaultTable : public WriteCdBench,
                        public ::testing::WithParamInterface<std::tuple<FaultRow, bool>> {};

TEST_P(WriteFaultTable, OutcomeMessagesExitCodeAndDisc) {
  const auto& [row, simulation] = GetParam();
  if (row.realOnly && simulation)
    GTEST_SKIP() << "a test write leaves nothing for this fault";
  emu::UnitConfig config = GenericRecorder();
  if (row.profile) {
    config = emu::DefaultUnit();
    ASSERT_TRUE(emu::ApplyProfile(row.profile, config)) << row.profile;
  }
  if (row.habits)
    row.habits(config);
  ASSERT_NO_FATAL_FAILURE(Start(config));
  for (const char* fault : row.faults) {
    std::string error;
    const auto rule = emu::ParseFaultRule(fault, &error);
    ASSERT_TRUE(rule) << fault << ": " << error;
    unit_->faults().Add(*rule);
  }
  zelk::Ref<OutcomeSink> client = zelk::adopt(new OutcomeSink(manager.get()));
  client->abortAtBlockWrite = row.abortAtBlockWrite;
  if (row.clockStepAfterTheData) {
    clock_.SetSleepHook([this, client, step = row.clockStepAfterTheData](uint32_t) {
      host_.Poll();
      if (client->blockWrites >= 2 * kBlockWritesPerTrack)
        clock_.SetAutoAdvance(step);
    });
  }
  manager->SetEventSink(client.get(), nullptr);
  ASSERT_NO_FATAL_FAILURE(Plan({kTrackBytes}, true));
  zelk::Ref<zelk::ISession> session = zelk::adopt(disc->GetSession(0));
  if (row.sourceBreaksAt) {
    auto broken = zelk::adopt(new zelk::testing::ScriptedStream(
        2, *row.sourceBreaksAt, kTrackBytes, zelk::testing::ScriptedStream::After::kFail));
    ASSERT_NO_FATAL_FAILURE(AttachTrack(session.get(), broken.get()));
    audio.push_back(zelk::testing::TaggedBytes(2, *row.sourceBreaksAt));
    audio.back().resize(kTrackBytes, 0);
  } else {
    AddTrack(session.get(), zelk::testing::TaggedBytes(2, kTrackBytes));
  }

  const bool written = Write(Settings(simulation, row.dao));
  manager->SetEventSink(nullptr, nullptr);
  clock_.SetAutoAdvance(0);

  std::lock_guard lock(client->mutex);
  const burn::WriteOutcome& outcome = client->outcome;
  EXPECT_EQ(written, row.outcome != burn::Outcome::kNotWritten);
  EXPECT_EQ(outcome.Decide(written), row.outcome);
  EXPECT_EQ(outcome.ExitCode(written), ExitCodeOf(row.outcome));
  std::string codes;
  for (int32_t c : client->codes)
    codes += std::to_string(c) + " ";
  EXPECT_TRUE(ToldInOrder(client->codes, row.told)) << codes;
  // Only a write that went through ends without "WriteCD: Failed".
  EXPECT_EQ(std::count(client->codes.begin(), client->codes.end(), kMsgWriteFailed),
            written || row.refusedBeforeWriting ? 0 : 1)
      << codes;
  EXPECT_EQ(std::count(client->codes.begin(), client->codes.end(), kMsgBufferUnderrun), 0) << codes;
  // A simulated write is never called a written disc.
  const std::vector<std::string> summary = outcome.Summary(written, simulation);
  ASSERT_FALSE(summary.empty());
  const char* verdict = "The disc was not written:";
  if (row.outcome == burn::Outcome::kWritten)
    verdict = simulation ? "The simulated write went through; nothing was written to the disc."
                         : "The disc was written.";
  else if (row.outcome == burn::Outcome::kWrittenWithErrors)
    verdict = simulation ? "The simulated write went through with errors:"
                         : "The disc was written with errors:";
  EXPECT_EQ(summary.front(), verdict);
  EXPECT_EQ(outcome.damagedTracks(), row.sourceBreaksAt ? std::vector<std::string>{kBrokenTrackLine}
                                                        : std::vector<std::string>{});
  EXPECT_EQ(outcome.errors().empty(), row.outcome == burn::Outcome::kWritten);

  // A test write leaves the disc as it was; a real one leaves a finalized
  // disc holding every block sent only when it went through.
  const emu::Medium& medium = unit_->medium();
  if (simulation) {
    EXPECT_TRUE(medium.tracks.empty());
    EXPECT_FALSE(medium.finalized);
    return;
  }
  EXPECT_EQ(medium.finalized, written || row.closedUnseen);
  if (written && row.dao) {
    // Without the run-out a track-at-once track ends with.
    EXPECT_EQ(medium.tracks.size(), 2u);
  } else if (written) {
    ExpectTrack(1, kTrackBlocks);
    ExpectTrack(2, kTrackBlocks);
  } else if (!row.closedUnseen) {
    EXPECT_TRUE(medium.sessions.empty() || medium.lastSessionOpen());
  }
}

// With no disc in the unit there is nothing to plan a write on; the client
// learns why in the unit's own words, whether or not it shows debug texts.
TEST_F(WriteCdBench, NoDiscIsToldInTheUnitsWords) {
  emu::UnitConfig config = GenericRecorder();
  config.medium.kind = emu::MediumKind::None;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  zelk::Ref<OutcomeSink> client = zelk::adopt(new OutcomeSink(manager.get()));
  manager->SetEventSink(client.get(), nullptr);
  EXPECT_FALSE(zelk::adopt(recorder->CreateDisc(0)));
  manager->SetEventSink(nullptr, nullptr);
  std::lock_guard lock(client->mutex);
  EXPECT_EQ(client->outcome.unitError(), "NOT READY - MEDIUM NOT PRESENT - TRAY CLOSED(2:3A/01)");
  EXPECT_EQ(client->outcome.Decide(false), burn::Outcome::kNotWritten);
  EXPECT_EQ(client->outcome.Summary(false).back(),
            "  The recorder said: NOT READY - MEDIUM NOT PRESENT - TRAY CLOSED(2:3A/01)");
}

// A medium change is a failure only while a disc is being written: once the
// write has ended (here without an eject), a new disc in the unit is looked
// at and written as usual.
TEST_F(WriteCdBench, ANewDiscAfterAWriteIsNoFailure) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  ASSERT_NO_FATAL_FAILURE(Plan({kTrackBytes}, true));
  ASSERT_TRUE(Write(Settings(false, false, true)));
  ASSERT_TRUE(unit_->medium().finalized);

  unit_->Insert(emu::MediumSpec{});
  audio.clear();
  ASSERT_NO_FATAL_FAILURE(Plan({kTrackBytes}, true));
  EXPECT_TRUE(Write(Settings(false, false, true)));
  EXPECT_TRUE(unit_->medium().finalized);
  ExpectTrack(1, kTrackBlocks);
}

// Another program is writing to the recorder: the client is told so among
// the write's errors, whether or not it shows debug texts, so the user knows
// why the disc was not written.
TEST_F(WriteCdBench, ARecorderInUseByAnotherProgramIsToldInTheErrors) {
  ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
  zelk::Ref<OutcomeSink> client = zelk::adopt(new OutcomeSink(manager.get()));
  ASSERT_NO_FATAL_FAILURE(Plan({kTrackBytes}, true));
  emu::Host otherProgram;
  emu::Unit& theirs = otherProgram.AddUnit(unit_->config());
  const uint8_t write[10] = {0x2A};
  emu::Command theirWrite;
  theirWrite.cdb = write;
  ASSERT_TRUE(theirs.TakeImage(theirWrite));

  const uint8_t noDebug[zelk::kMessageKindCount] = {0, 0, 0, 1, 1};
  manager->SetEventSink(client.get(), noDebug);
  const bool written = Write(Settings());
  manager->SetEventSink(nullptr, nullptr);
  theirs.ReleaseImage();

  std::lock_guard lock(client->mutex);
  EXPECT_FALSE(written);
  const std::vector<std::string>& errors = client->outcome.errors();
  const auto inUse = std::find_if(errors.begin(), errors.end(), [](const std::string& line) {
    return line.starts_with("Could not write to device: ") &&
           line.find("is in use by another program") != std::string::npos;
  });
  ASSERT_NE(inUse, errors.end()) << ::testing::PrintToString(errors);
  const std::vector<std::string> summary = client->outcome.Summary(false);
  EXPECT_NE(std::find(summary.begin(), summary.end(), "  " + *inUse), summary.end());
  EXPECT_TRUE(unit_->medium().tracks.empty());
}

// Where the recorder refused nothing (the unit is gone, another disc is in,
// another program holds the unit) the user reads the real reason or none,
// never an answer the unit did not give.
enum class Taken { kUnitVanishes, kFinalizedDiscIn, kInUse };

struct ReasonRow {
  const char* name;
  Taken what;
  // A line of the summary holds this; null: the line that says why is
  // the engine's own and the summary names no words of the unit.
  const char* reason;
  const char* verdictError;
};

const ReasonRow kReasonRows[] = {
    {"UnitVanishes", Taken::kUnitVanishes,
     "the recorder at host adapter 0, target 0 no longer answers (disconnected or switched off)",
     "Could not write to device"},
    {"FinalizedDiscIn", Taken::kFinalizedDiscIn, nullptr, "WriteCD: CD lost"},
    {"InUseByAnotherProgram", Taken::kInUse, "is in use by another program",
     "Could not write to device"},
};

class NoInventedReason : public WriteCdBench, public ::testing::WithParamInterface<ReasonRow> {
 protected:
  // Before the next command the unit holds the disc it last wrote.
  void SwapInTheSavedDisc() {
    emu::FaultRule rule;
    rule.opcode = -1;
    rule.occurrence = static_cast<int>(unit_->log().lines().size()) + 1;
    rule.action = emu::FaultAction::SwapDisc;
    rule.swapTo.kind = emu::MediumKind::Saved;
    unit_->faults().Add(rule);
  }
};

TEST_P(NoInventedReason, TheSummarySaysWhyOrNothing) {
  const ReasonRow& row = GetParam();
  emu::Host otherProgram;
  emu::Unit* theirs = nullptr;
  switch (row.what) {
    case Taken::kUnitVanishes:
      ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder({"op AA #5 vanish"})));
      break;
    case Taken::kFinalizedDiscIn:
      // A disc written and closed, then a blank one planned on: before the
      // write the closed one is back in the unit.
      ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
      ASSERT_NO_FATAL_FAILURE(Plan({kTrackBytes}, true));
      ASSERT_TRUE(Write(Settings(false, false, true)));
      unit_->Insert(emu::MediumSpec{});
      audio.clear();
      break;
    case Taken::kInUse:
      ASSERT_NO_FATAL_FAILURE(Start(GenericRecorder()));
      theirs = &otherProgram.AddUnit(unit_->config());
      break;
  }
  ASSERT_NO_FATAL_FAILURE(Plan({kTrackBytes}, true));
  if (row.what == Taken::kFinalizedDiscIn)
    SwapInTheSavedDisc();
  if (theirs) {
    const uint8_t write[10] = {0x2A};
    emu::Command theirWrite;
    theirWrite.cdb = write;
    ASSERT_TRUE(theirs->TakeImage(theirWrite));
  }
  zelk::Ref<OutcomeSink> client = zelk::adopt(new OutcomeSink(manager.get()));
  manager->SetEventSink(client.get(), nullptr);
  const bool written = Write(Settings());
  manager->SetEventSink(nullptr, nullptr);
  if (theirs)
    theirs->ReleaseImage();

  std::lock_guard lock(client->mutex);
  EXPECT_FALSE(written);
  const std::vector<std::string> summary = client->outcome.Summary(false);
  const std::string all = ::testing::PrintToString(summary);
  for (const std::string& line : summary)
    EXPECT_EQ(line.find("UNKNOWN RESPONSE"), std::string::npos) << all;
  EXPECT_NE(std::find(summary.begin(), summary.end(), std::string("  ") + row.verdictError),
            summary.end())
      << all;
  if (row.reason) {
    EXPECT_TRUE(std::any_of(summary.begin(), summary.end(), [&](const std::string& line) {
      return line.find(row.reason) != std::string::npos;
    })) << all;
  }
  const bool unitWords = std::any_of(summary.begin(), summary.end(), [](const std::string& line) {
    return line.starts_with("  The recorder said: ");
  });
  EXPECT_FALSE(unitWords) << all;
  if (row.what == Taken::kFinalizedDiscIn) {
    EXPECT_TRUE(unit_->medium().finalized);
    EXPECT_EQ(unit_->medium().tracks.size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Refusals, NoInventedReason, ::testing::ValuesIn(kReasonRows),
                         [](const ::testing::TestParamInfo<ReasonRow>& info) {
                           return info.param.name;
                         });

std::string RowName(const ::testing::TestParamInfo<std::tuple<FaultRow, bool>>& info) {
  std::string name = std::get<0>(info.param).name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name + (std::get<1>(info.param) ? "_simulated" : "_real");
}

INSTANTIATE_TEST_SUITE_P(TrackAtOnce, WriteFaultTable,
                         ::testing::Combine(::testing::ValuesIn(kRows), ::testing::Bool()),
                         RowName);

}  // namespace
}  // namespace write_bench
