/*
 * Checks the test a disc plan must pass before it is written. A case builds a plan of sessions,
 * tracks and streams, sets the recorder's answers, runs Check and compares the result with the
 * codes the fake source collected. Refusals follow a fixed order of rules and end the check, while
 * a short track is only noted. The capability answer is shared by the whole file and is reset
 * before each test, so a case changes it after SetUp and before calling Check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/write/write_check.h"
#include "tests/engine/disc/disc_plan_fakes.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/message_codes.h"

namespace zelk {
namespace {

using testing::FakeSource;
using testing::MakeFakeSource;
using testing::PlanDisc;
using testing::PlanStream;
using testing::RefCount;

// One second of audio is 75 blocks of 2352 bytes, 176400 bytes.
constexpr uint64_t kSecond = 75 * 2352;

// What the recorder's writer capabilities answer in these tests.
struct CapsAnswer {
  bool ok = true;
  bool dao = true;
};
// Kept outside the fixture because the driver entry is a plain function that receives no test
// object.
CapsAnswer caps;

bool FakeWriterCaps(drivers::DriverHandle*, drivers::WriterCapsRecord* record) {
  // The record is filled even when the call is made to fail, so a failing answer can still claim
  // disc-at-once support. The check has to go by the return value first.
  record->daoSupported = caps.dao ? 1 : 0;
  return caps.ok;
}

drivers::DriverDescriptor Recorder() {
  // Only the capability query is supplied; the check gets by with that one entry in these tests.
  drivers::DriverDescriptor d{};
  d.GetWriterCaps = FakeWriterCaps;
  return d;
}

Ref<PlanStream> Stream(uint64_t length, uint32_t tag = 1) {
  return adopt(new PlanStream(tag, length));
}

class WriteCheck : public ::testing::Test {
 protected:
  void SetUp() override { caps = {}; }

  bool Check(ICD* disc, bool dao, uint32_t flags = 0) {
    // The write mode is the only setting that varies. The driver handle passed below is null,
    // which the fake capability query never looks at.
    WriteSettings settings{16777216, 4, 0, static_cast<uint8_t>(dao ? 1 : 0), 0};
    return CheckDiscCanBeWritten(source.get(), recorder, nullptr, disc, &settings, flags);
  }

  Ref<FakeSource> source = MakeFakeSource();
  drivers::DriverDescriptor recorder = Recorder();
};

// Every refusal at once, then put right one at a time: each check reports
// only the first refusal still standing, in the order the rules are applied.
TEST_F(WriteCheck, RefusalsComeOneAtATimeInRuleOrder) {
  // The order of the enumerators is the order of the rules. It must match the expected codes
  // below, because the number of the round indexes them.
  enum Fault {
    kNoNewSession,
    kCapsFail,
    kNoDao,
    kAppending,
    kNotFinalized,
    kSecondSession,
    kEmptySession,
    kNoStream,
    kResetFails,
    kNotAttached,
    kNoRoom,
    kFaultCount
  };
  const int32_t expected[kFaultCount] = {
      kMsgNoNewSession,    kMsgWriterCapsFailed, kMsgDaoNotSupported,
      kMsgDaoCannotAppend, kMsgDaoMustFinalize,  kMsgSessionsNeedMultisession,
      kMsgEmptySession,    kMsgNoDataStream,     kMsgStreamResetFailed,
      kMsgCdNotAttached,   kMsgCapacityExceeded};
  for (int fixed = 0; fixed <= kFaultCount; ++fixed) {
    SCOPED_TRACE("faults from " + std::to_string(fixed));
    // Round n has put right the faults before n and keeps n and all later ones. In round 3, for
    // example, the capability faults are gone, appending is reported, and the later faults stay
    // silent.
    auto broken = [&](Fault f) { return f >= fixed; };
    caps.ok = !broken(kCapsFail);
    caps.dao = !broken(kNoDao);
    auto disc = adopt(new PlanDisc);
    // The extra session comes first, so that the new session has index 1. That is what makes the
    // plan an append once firstNew is set to 1.
    if (broken(kAppending))
      disc->AddSession({Stream(10 * kSecond).get()});  // already on the medium
    disc->firstNew = broken(kNoNewSession) ? -1 : broken(kAppending) ? 1 : 0;
    disc->finalized = !broken(kNotFinalized);
    auto stream = Stream(10 * kSecond);
    stream->failReset = broken(kResetFails);
    // An empty session has no track that could lack a stream, so the missing stream takes effect
    // only from the round in which the empty session is put right.
    if (broken(kEmptySession))
      disc->AddSession({});
    else
      disc->AddSession({broken(kNoStream) ? nullptr : stream.get(), Stream(3 * kSecond).get()});
    if (broken(kSecondSession))
      disc->AddSession({Stream(5 * kSecond).get()});
    disc->attached = !broken(kNotAttached);
    // Disc-at-once needs no run-out, so 0 blocks left is enough and -1 is one too few.
    disc->remaining = broken(kNoRoom) ? -1 : 0;

    source->Clear();
    const bool ok = Check(disc.get(), true);
    if (fixed == kFaultCount) {
      EXPECT_TRUE(ok);
      // The streams are long enough not to be noted as short, so a plan without faults leaves no
      // report at all.
      EXPECT_TRUE(source->Codes().empty());
      continue;
    }
    EXPECT_FALSE(ok);
    ASSERT_EQ(source->Codes(), std::vector<int32_t>{expected[fixed]});
    EXPECT_EQ(source->Reports()[0].op, Operation::CanBeWritten);
    EXPECT_EQ(source->Reports()[0].phase, Phase::Failed);
  }
}

TEST_F(WriteCheck, SessionRulesOfTrackAtOnce) {
  auto disc = adopt(new PlanDisc);
  disc->finalized = false;
  disc->multisession = true;
  // A failing query would refuse the plan if it were made, so passing proves that it is skipped.
  caps.ok = false;  // never asked without disc-at-once
  disc->AddSession({Stream(10 * kSecond).get()});
  EXPECT_TRUE(Check(disc.get(), false));

  disc->multisession = false;
  disc->AddSession({Stream(10 * kSecond).get()});
  EXPECT_FALSE(Check(disc.get(), false));
  EXPECT_EQ(source->Codes(), std::vector<int32_t>{kMsgSessionsNeedMultisession});

  // The second session is still not allowed, but the missing new session is judged earlier and is
  // the one reported.
  disc->firstNew = -1;
  source->Clear();
  EXPECT_FALSE(Check(disc.get(), false));
  EXPECT_EQ(source->Codes(), std::vector<int32_t>{kMsgNoNewSession});
}

// Track-at-once every new track, in every new session, ends in two run-out
// blocks the remaining blocks must still hold; disc-at-once needs none. A
// refusal says how many blocks are missing.
TEST_F(WriteCheck, RoomForTheRunOutOfEveryTrackAtOnceTrack) {
  struct Case {
    bool dao;
    int32_t remaining;
    bool passes;
    int32_t missing;
  };
  // Track-at-once the plan has three tracks in two sessions and needs 3 * 2 = 6 blocks: 5 left
  // lacks 1, and -450 lacks 456. Disc-at-once the shortage is just the negative remainder.
  const Case cases[] = {
      {false, 5, false, 1}, {false, 6, true, 0}, {false, 7, true, 0}, {false, -450, false, 456},
      {true, -1, false, 1}, {true, 0, true, 0},  {true, 1, true, 0},  {true, -75000, false, 75000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dao) + " " + std::to_string(c.remaining));
    auto disc = adopt(new PlanDisc);
    // Each mode needs its own disc settings to get as far as the room check: disc-at-once must
    // finalize, and the two track-at-once sessions need multisession.
    disc->finalized = c.dao;
    disc->AddSession({Stream(10 * kSecond).get(), Stream(3 * kSecond).get()});
    if (!c.dao)
      disc->AddSession({Stream(5 * kSecond).get()});
    disc->multisession = !c.dao;
    disc->remaining = c.remaining;
    source->Clear();
    EXPECT_EQ(Check(disc.get(), c.dao), c.passes);
    EXPECT_EQ(source->Codes(),
              c.passes ? std::vector<int32_t>{} : std::vector<int32_t>{kMsgCapacityExceeded});
    if (!c.passes) {
      const auto params = source->Reports()[0].params;
      EXPECT_EQ(params.at("BLOCKS"), c.missing);
      EXPECT_EQ(params.at("%_BLOCKS%"), c.missing);
    }
  }
}

TEST_F(WriteCheck, TrackRefusalsNameTheTrack) {
  auto disc = adopt(new PlanDisc);
  // The first track is sound and the second has no stream. Tracks are counted from 1, so the
  // report has to say 2.
  disc->AddSession({Stream(10 * kSecond).get(), nullptr});
  EXPECT_FALSE(Check(disc.get(), false));
  ASSERT_EQ(source->Codes(), std::vector<int32_t>{kMsgNoDataStream});
  const auto params = source->Reports()[0].params;
  EXPECT_EQ(params.at("%_TRACK%"), 2);
  EXPECT_EQ(params.at("TRACK"), 2);
}

// A one-second track is only noted: the write pads it.
TEST_F(WriteCheck, ShortTrackIsNotedAndPasses) {
  auto disc = adopt(new PlanDisc);
  // One code for two tracks shows that two seconds already count as long enough.
  disc->AddSession({Stream(kSecond).get(), Stream(2 * kSecond).get()});
  EXPECT_TRUE(Check(disc.get(), false));
  ASSERT_EQ(source->Codes(), std::vector<int32_t>{kMsgTrackTooShort});
  EXPECT_EQ(source->Reports()[0].phase, Phase::Progress);
  EXPECT_EQ(source->Reports()[0].op, Operation::CanBeWritten);
}

// The read pass of the stream test: what each flag set makes of a stream
// that misbehaves in one way.
TEST_F(WriteCheck, StreamReadPass) {
  enum class Fault { kShort, kReadError, kSkipFails, kStalls };
  struct Case {
    Fault fault;
    uint32_t flags;
    bool passes;
    std::vector<int32_t> codes;
  };
  // Without the read flag a short stream goes unnoticed, and the advise flag alone does not start
  // a read. Together they still report the wrong length but let the plan pass. A read error gives
  // two codes, since the stream then also ends short of its length, while a failed skip is
  // reported alone.
  const Case cases[] = {
      {Fault::kShort, 0, true, {}},
      {Fault::kShort, kCheckReadStreams, false, {kMsgStreamLengthInconsistent}},
      {Fault::kShort,
       kCheckReadStreams | kCheckStreamsAdvise,
       true,
       {kMsgStreamLengthInconsistent}},
      {Fault::kShort, kCheckStreamsAdvise, true, {}},
      {Fault::kReadError,
       kCheckReadStreams,
       false,
       {kMsgStreamReadFailed, kMsgStreamLengthInconsistent}},
      {Fault::kSkipFails, kCheckReadStreams, false, {kMsgStreamSkipFailed}},
      {Fault::kStalls, kCheckReadStreams, false, {kMsgStreamLengthInconsistent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault) * 10 + static_cast<int>(c.flags));
    auto disc = adopt(new PlanDisc);
    // 400000 bytes are more than two seconds, so no note about a short track mixes with the
    // expected codes.
    auto stream = Stream(400000);
    switch (c.fault) {
      case Fault::kShort:
        stream->ShortBy(1000, false);
        break;
      case Fault::kReadError:
        stream->ShortBy(1000, true);
        break;
      case Fault::kSkipFails:
        stream->failSkip = true;
        break;
      case Fault::kStalls:
        stream->stall = true;
        break;
    }
    disc->AddSession({stream.get()});
    source->Clear();
    EXPECT_EQ(Check(disc.get(), false, c.flags), c.passes);
    EXPECT_EQ(source->Codes(), c.codes);
  }
}

// The write relies on finding every stream at its start after the check, and
// nothing the check took may stay referenced.
TEST_F(WriteCheck, LeavesStreamsAtTheirStartAndReleasesEverything) {
  auto disc = adopt(new PlanDisc);
  auto a = Stream(3 * kSecond, 1);
  auto b = Stream(4 * kSecond, 2);
  disc->AddSession({a.get(), b.get()});
  std::vector<uint8_t> scratch(1000);
  // Moves the first stream off its start; otherwise position 0 after the check would prove little.
  ASSERT_EQ(a->ReadSome(scratch.data(), 1000), 1000u);
  // The counts are taken after the plan is built and compared with themselves later, so the
  // references the plan itself holds do not matter.
  const int32_t sessionRefs = RefCount(disc->sessions[0].get());
  const int32_t trackRefs = RefCount(disc->sessions[0]->tracks[0].get());
  const int32_t streamRefs = RefCount(a.get());

  EXPECT_TRUE(Check(disc.get(), false, kCheckReadStreams));
  EXPECT_EQ(a->GetPosition(), 0u);
  EXPECT_EQ(b->GetPosition(), 0u);
  EXPECT_EQ(RefCount(disc->sessions[0].get()), sessionRefs);
  EXPECT_EQ(RefCount(disc->sessions[0]->tracks[0].get()), trackRefs);
  EXPECT_EQ(RefCount(a.get()), streamRefs);

  // A refusal half-way through releases as much.
  b->failReset = true;
  EXPECT_FALSE(Check(disc.get(), false));
  EXPECT_EQ(RefCount(disc->sessions[0].get()), sessionRefs);
  EXPECT_EQ(RefCount(a.get()), streamRefs);
}

}  // namespace
}  // namespace zelk
