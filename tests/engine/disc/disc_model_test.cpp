/*
 * Runs the engine's disc object against a fake recorder and checks how it reads a disc, which
 * sessions and tracks it lets a caller plan, and what it reports on the way. A test describes a
 * disc as a DiscSpec, BuildContents turns that into the raw parts a drive would return, and a new
 * disc object reads a copy of them through FakeDevice when it attaches. Reports pile up in the
 * device's message source, so a test that wants those of one call clears the source first and then
 * compares the whole sequence. Sessions, tracks and copies come back as counted references, which
 * the tests take over with adopt.
 */
#include "engine/disc/disc.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/disc/track_layout.h"
#include "tests/engine/disc/disc_test_support.h"

namespace zelk {
namespace {

using testing::AppendableAudioDisc;
using testing::BlankDisc;
using testing::BuildContents;
using testing::DiscSpec;
using testing::FakeDevice;
using testing::Said;
using testing::SaidBy;
using testing::ScriptedStream;
using testing::TrackSpec;

constexpr auto kAttach = Operation::Attach;
// Equals the default freeBlocks of a DiscSpec, so it is what a blank disc has free before anything
// is planned.
constexpr int32_t kFree = 359849;

// A disc that was closed: one session of audio, then one of data.
DiscSpec AudioThenDataDisc() {
  DiscSpec d;
  d.state = 2;
  d.lastSessionOpen = false;
  // The data track starts 11400 blocks after the audio ends at 20000. That is 150 + 11250, the two
  // amounts the attach takes off again when it works out the audio track's length. The last field
  // leaves both tracks without a PMA entry.
  d.tracks = {{1, 1, 0, 20000, 0, 0, false}, {2, 2, 31400, 5000, 4, 1, false}};
  d.leadOut = 36400;
  d.firstLeadOut = 20000;
  return d;
}

class DiscModelTest : public ::testing::Test {
 protected:
  // Can be called more than once in a test. Each call makes a new disc object over the same
  // device, so the reports of earlier discs stay in the source until they are cleared.
  void Attach(const DiscSpec& spec) {
    device->contents = BuildContents(spec);
    // The null manager matters to the results: without one an audio track on the disc has no
    // readable blocks, and its GetLength is 0 even when the TOC gives a length.
    cd = MakeDisc(nullptr, device.get());
    ASSERT_TRUE(cd->Attach());
  }
  // Gives access to GetDiscState and GetTrackCount, which the tests call on the engine class and
  // not through ICD.
  CD* disc() const { return static_cast<CD*>(cd.get()); }
  // Plans an audio track of exactly the given number of blocks, with a stream of 2352 bytes for
  // each. The caller gets its own reference, so the track object outlives its removal from the
  // disc.
  Ref<ITrack> AddTrack(ISession* session, int32_t blocks) {
    Ref<ITrack> track = adopt(session->CreateTrack(kTrackTypeAudio, kIdTrack2));
    // ASSERT_TRUE can't be used here, because it returns without a value and this function returns
    // a track. A failure is recorded instead, and the check for null below keeps the stream from
    // being attached to nothing.
    EXPECT_TRUE(track);
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(blocks)} * 2352;
    if (track) {
      EXPECT_TRUE(track->AttachDataStream(adopt(new ScriptedStream(1, bytes, bytes)).get()));
    }
    return track;
  }
  std::vector<Said> Reported() { return SaidBy(device->source.get()); }

  // Declared before cd, so it is destroyed after it: the disc object is let go while the fixture
  // still holds the device.
  Ref<FakeDevice> device = adopt(new FakeDevice);
  Ref<ICD> cd;
};

TEST_F(DiscModelTest, BlankDiscTakesOneNewSession) {
  Attach(BlankDisc());
  // The first code follows the state of the disc: 1 for a blank disc, 2 for an appendable one and
  // 3 for a complete one, as the other attach sequences here show. Code 5 with the session count
  // comes next.
  EXPECT_EQ(Reported(),
            (std::vector<Said>{{kAttach, Phase::Progress, 1}, {kAttach, Phase::Progress, 5}}));
  EXPECT_EQ(device->source->Find(5)->params.at("SESSIONS"), 1);
  EXPECT_TRUE(cd->IsAttached());
  EXPECT_TRUE(cd->IsPseudoAttached());
  EXPECT_TRUE(cd->IsEmpty());
  EXPECT_FALSE(cd->IsFinalized());
  EXPECT_FALSE(cd->IsMultisession());
  EXPECT_EQ(cd->GetSessionCount(), 0);
  // An attached disc with nothing planned answers -1, since 0 is a real index: that of the first
  // session planned on a blank disc.
  EXPECT_EQ(cd->FirstNewSessionIndex(), -1);
  EXPECT_EQ(cd->GetRemainingBlocks(), kFree);

  device->source->Clear();
  Ref<ISession> session = adopt(cd->CreateSession());
  ASSERT_TRUE(session);
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::CreateSession, Phase::Begin, 24},
                                           {Operation::CreateSession, Phase::Done, 0}}));
  EXPECT_EQ(device->source->Find(24)->params.at("SESSION"), 1);
  EXPECT_EQ(session->GetNumber(), 1);
  EXPECT_FALSE(session->IsReadOnly());
  EXPECT_EQ(cd->FirstNewSessionIndex(), 0);
  EXPECT_FALSE(cd->IsEmpty());
  EXPECT_EQ(disc()->GetDiscState(), kDiscAppendable);
  // The model's session information now names the new session as the last.
  const uint8_t* info = device->lastRead->GetSessionInfo();
  // A blank disc comes without session information, so the model had to allocate it. FakeContents
  // fills a new part with 0xEE, so the zeros expected below show that all 12 bytes were written.
  // lastRead holds no reference and is good only as long as the disc object keeps that copy.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(std::vector<uint8_t>(info, info + 12),
            (std::vector<uint8_t>{0, 10, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
  // The lookup must give the same object that CreateSession returned, not a second one for the
  // same number.
  Ref<ISession> byNumber = adopt(cd->GetSessionByNumber(1));
  EXPECT_EQ(byNumber.get(), session.get());
}

struct RemainingCase {
  const char* name;
  std::function<DiscSpec()> disc;
  std::vector<int32_t> tracks;
  // True leaves the disc open for another session, which costs kOpenSessionReserve more blocks.
  bool open;
  int32_t expected;
};

// Free blocks less the blocks from the next writable address to the end of
// the plan's last track, and the next session's lead-in and lead-out when
// the disc stays open.
TEST_F(DiscModelTest, RemainingBlocksCountThePlanFromTheNextWritableAddress) {
  // The audio ends at 3000 and the next writable address is 11400 further on. freeBlocks is 359849
  // - 14400 = 345449, so a plan of 1000 blocks leaves 344449 when the disc is finalized.
  const DiscSpec appendable = AppendableAudioDisc({3000});  // next writable 14400
  // Two tracks of 1000 and 2000 blocks take 3150, because 150 blocks lie between them: the second
  // runs from 1150 to 3150. A track of 10 blocks counts as 150, the shortest length. In the last
  // case the plan is one block longer than the free space, and 359849 - 359850 gives -1.
  const RemainingCase cases[] = {
      {"blank, closed", BlankDisc, {1000, 2000}, false, kFree - 3150},
      {"blank, open", BlankDisc, {1000, 2000}, true, kFree - 3150 - kOpenSessionReserve},
      {"blank, short track", BlankDisc, {10}, false, kFree - 150},
      {"appendable, finalized",
       [&] { return appendable; },
       {1000},
       false,
       appendable.freeBlocks - 1000},
      {"appendable, open",
       [&] { return appendable; },
       {1000},
       true,
       appendable.freeBlocks - 1000 - kOpenSessionReserve},
      {"does not fit", BlankDisc, {kFree + 1}, false, -1},
  };
  for (const RemainingCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets a fresh disc object. The session and the tracks are local to the loop body,
    // so they are released before the next case replaces cd.
    Attach(c.disc());
    Ref<ISession> session = adopt(cd->CreateSession());
    std::vector<Ref<ITrack>> tracks;
    for (int32_t blocks : c.tracks)
      tracks.push_back(AddTrack(session.get(), blocks));
    ASSERT_TRUE(cd->SetFinalized(!c.open));
    EXPECT_EQ(cd->GetRemainingBlocks(), c.expected);
  }
}

TEST_F(DiscModelTest, MultisessionCanBeDroppedOnlyWithOneSession) {
  Attach(AppendableAudioDisc({3000}));
  EXPECT_TRUE(cd->IsMultisession());
  device->source->Clear();
  ASSERT_TRUE(cd->SetMultisession(false));
  // Dropping multisession also finalizes the disc, and the reports nest: the whole SetFinalized
  // sequence lies between step 21 and the end of SetMultisession. Code 21 appears only when the
  // change goes ahead; the refusal further down goes straight from 20 to -7.
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::SetMultisession, Phase::Begin, 20},
                                           {Operation::SetMultisession, Phase::Progress, 21},
                                           {Operation::SetFinalized, Phase::Begin, 22},
                                           {Operation::SetFinalized, Phase::Done, 0},
                                           {Operation::SetMultisession, Phase::Done, 0}}));
  EXPECT_EQ(device->source->Find(20)->params.at("ENABLE"), 0);
  EXPECT_EQ(device->source->Find(22)->params.at("ENABLE"), 1);
  EXPECT_TRUE(cd->IsFinalized());
  EXPECT_FALSE(cd->IsMultisession());
  EXPECT_EQ(disc()->GetDiscState(), kDiscComplete);

  Ref<ISession> session = adopt(cd->CreateSession());
  // The choice to finalize survives a new session. On a disc that was not finalized, CreateSession
  // gives kDiscAppendable instead.
  EXPECT_EQ(disc()->GetDiscState(), kDiscComplete);
  EXPECT_TRUE(cd->IsMultisession());  // two sessions always are
  device->source->Clear();
  EXPECT_FALSE(cd->SetMultisession(false));
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::SetMultisession, Phase::Begin, 20},
                                           {Operation::SetMultisession, Phase::Failed, -7}}));
  // With two sessions multisession can't be turned off, but asking for what already holds
  // succeeds.
  EXPECT_TRUE(cd->SetMultisession(true));
}

TEST_F(DiscModelTest, UnfinalizingLeavesTheDiscEmptyOrAppendable) {
  Attach(BlankDisc());
  device->source->Clear();
  ASSERT_TRUE(cd->SetFinalized(false));
  // With no session on the disc or in the plan there is nothing to append to, so the call adds
  // step 23 and the state becomes kDiscEmpty, not kDiscAppendable.
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::SetFinalized, Phase::Begin, 22},
                                           {Operation::SetFinalized, Phase::Done, 23},
                                           {Operation::SetFinalized, Phase::Done, 0}}));
  EXPECT_EQ(disc()->GetDiscState(), kDiscEmpty);
  ASSERT_TRUE(cd->SetFinalized(true));
  EXPECT_EQ(disc()->GetDiscState(), kDiscComplete);
  EXPECT_TRUE(cd->IsFinalized());

  Ref<ISession> session = adopt(cd->CreateSession());
  // The same call as above, now with one session planned, so the disc becomes appendable. It then
  // counts as multisession although it has a single session, because it stays open for more.
  ASSERT_TRUE(cd->SetFinalized(false));
  EXPECT_EQ(disc()->GetDiscState(), kDiscAppendable);
  EXPECT_FALSE(cd->IsFinalized());
  EXPECT_TRUE(cd->IsMultisession());
}

TEST_F(DiscModelTest, OnlyPlannedSessionsCanBeRemoved) {
  Attach(AppendableAudioDisc({3000, 2000}));
  // GetSession takes an index from 0 while reports and GetNumber count from 1, so this is the
  // session that the refusal below names as SESSION 1.
  Ref<ISession> onDisc = adopt(cd->GetSession(0));
  Ref<ISession> planned = adopt(cd->CreateSession());
  Ref<ITrack> track = AddTrack(planned.get(), 1000);
  // Session 0 is already on the disc, so the plan begins at index 1. The new track follows the two
  // on the disc as number 3.
  EXPECT_EQ(cd->FirstNewSessionIndex(), 1);
  EXPECT_EQ(disc()->GetTrackCount(), 3);

  device->source->Clear();
  EXPECT_FALSE(cd->RemoveSession(onDisc.get()));
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::RemoveSession, Phase::Begin, 25},
                                           {Operation::RemoveSession, Phase::Failed, -8}}));
  EXPECT_EQ(device->source->Find(-8)->params.at("SESSION"), 1);
  EXPECT_EQ(cd->GetSessionCount(), 2);

  device->source->Clear();
  EXPECT_TRUE(cd->RemoveSession(planned.get()));
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::RemoveSession, Phase::Begin, 25},
                                           {Operation::RemoveSession, Phase::Done, 0}}));
  EXPECT_EQ(cd->GetSessionCount(), 1);
  EXPECT_EQ(cd->FindTrack(3), nullptr);
  // Only the test's own reference is left. The disc has let go of the session, and the track,
  // still held here, keeps no counted reference to it.
  EXPECT_EQ(testing::RefCount(planned.get()), 1);
}

// The write starts at the first new session and goes to the end of the list:
// every session planned since the attach is written, and removing one of
// them leaves the others to be written, never an index past the list.
TEST_F(DiscModelTest, FirstNewSessionFollowsThePlannedSessionsThatAreLeft) {
  Attach(BlankDisc());
  Ref<ISession> a = adopt(cd->CreateSession());
  Ref<ISession> b = adopt(cd->CreateSession());
  EXPECT_EQ(cd->FirstNewSessionIndex(), 0);
  ASSERT_TRUE(cd->RemoveSession(b.get()));
  EXPECT_EQ(cd->FirstNewSessionIndex(), 0);
  ASSERT_TRUE(cd->RemoveSession(a.get()));
  EXPECT_EQ(cd->FirstNewSessionIndex(), -1);
  EXPECT_EQ(cd->GetRemainingBlocks(), kFree);
  // Both are released before Attach replaces cd, so neither session outlives the disc it was
  // planned on.
  a.reset();
  b.reset();

  Attach(AppendableAudioDisc({3000}));
  a = adopt(cd->CreateSession());
  b = adopt(cd->CreateSession());
  ASSERT_TRUE(cd->RemoveSession(a.get()));
  // The list was the disc's session, a, b. Removing a moves b from index 2 to 1, where the plan
  // now starts. The check is fatal because the next line fetches the session at that index.
  ASSERT_EQ(cd->FirstNewSessionIndex(), 1);
  Ref<ISession> first = adopt(cd->GetSession(1));
  EXPECT_EQ(first.get(), b.get());
}

TEST_F(DiscModelTest, PlanningIsNoChangeOfTheDisc) {
  Attach(AppendableAudioDisc({3000}));
  Ref<ISession> session = adopt(cd->CreateSession());
  Ref<ITrack> track = AddTrack(session.get(), 500);
  ASSERT_TRUE(cd->SetFinalized(true));
  ASSERT_TRUE(cd->SetMultisession(true));
  EXPECT_FALSE(cd->IsDiscChanged());
  // One read belongs to Attach and one to IsDiscChanged, which has to ask the drive again to
  // compare. Creating a session or track and setting the two choices therefore read nothing.
  EXPECT_EQ(device->contentReads, 2);

  Ref<testing::FakeContents> swapped = BuildContents(AppendableAudioDisc({3000}));
  swapped->GetDiscInformation()[20] = 0x42;  // another disc identification
  device->contents = swapped;
  EXPECT_TRUE(cd->IsDiscChanged());
  // A drive that returns no contents counts as a changed disc, and so does a disc object that is
  // detached and has nothing to compare with.
  device->contents = nullptr;
  EXPECT_TRUE(cd->IsDiscChanged());
  ASSERT_TRUE(cd->Detach());
  EXPECT_TRUE(cd->IsDiscChanged());
  EXPECT_FALSE(cd->IsAttached());
  EXPECT_TRUE(cd->IsFinalized());  // the choices outlive the detach
}

TEST_F(DiscModelTest, TrackLengthsComeFromTheNextTocEntry) {
  Attach(AudioThenDataDisc());
  EXPECT_EQ(cd->GetSessionCount(), 2);
  EXPECT_FALSE(cd->IsEmpty());
  EXPECT_TRUE(cd->IsFinalized());
  EXPECT_EQ(cd->FirstNewSessionIndex(), -1);
  Ref<ITrack> audio = adopt(cd->FindTrack(1));
  Ref<ITrack> data = adopt(cd->FindTrack(2));
  ASSERT_TRUE(audio && data);
  EXPECT_EQ(audio->GetSessionNumber(), 1);
  EXPECT_EQ(data->GetSessionNumber(), 2);
  EXPECT_EQ(audio->GetLength(), 0);  // no readable blocks without a manager
  EXPECT_EQ(disc()->GetTrackCount(), 2);

  // The lengths the TOC gives show in the attach report.
  const std::vector<testing::Reported> reports = device->source->Reports();
  std::vector<testing::Reported> seventeen;
  for (const testing::Reported& r : reports)
    if (r.code == 17)
      seventeen.push_back(r);
  ASSERT_EQ(seventeen.size(), 2u);
  // The next track is in another session, so 150 + 11250 blocks are taken off as well as the usual
  // 2: 31400 - 11402 = 19998. The last track has only the lead-out after it and loses just the 2:
  // 36400 - 31400 - 2 = 4998.
  EXPECT_EQ(seventeen[0].params.at("ALTLENGTH"), 31400 - 0 - 2 - 150 - 11250);
  EXPECT_EQ(seventeen[0].params.at("LENGTH"), 31400 - 2 - 150 - 11250);
  EXPECT_EQ(seventeen[0].params.at("HASPMA"), 0);
  EXPECT_EQ(seventeen[1].params.at("ALTLENGTH"), 36400 - 31400 - 2);
  EXPECT_EQ(seventeen[1].params.at("SESSION"), 2);
  EXPECT_EQ(seventeen[1].params.at("CONTROL"), 4);
  EXPECT_EQ(seventeen[1].params.at("LBA"), 31400);
  EXPECT_EQ(audio->GetPregap(), 150);
  EXPECT_EQ(data->GetPregap(), 0);
  EXPECT_EQ(data->GetLength(), 36400 - 31400 - 2);

  EXPECT_EQ(Reported(), (std::vector<Said>{{kAttach, Phase::Progress, 3},
                                           {kAttach, Phase::Progress, 5},
                                           {kAttach, Phase::Progress, 19},
                                           {kAttach, Phase::Progress, 17},
                                           {kAttach, Phase::Progress, 19},
                                           {kAttach, Phase::Progress, 17},
                                           {kAttach, Phase::Failed, 18}}));
  // The walk over the TOC also reaches the lead-out entry, numbered 0xAA. BuildContents gives it a
  // track record of zeros, so each attach of a disc with a TOC ends with this report and still
  // succeeds.
  EXPECT_EQ(device->source->Find(18)->params.at("TRACK"), 0xAA);
}

// When the disc information names a last track the TOC does not have, the
// track before it ends where the first session's lead-out starts, and
// without a full TOC where the TOC's lead-out starts.
TEST_F(DiscModelTest, MissingNextEntryEndsTheTrackAtTheLeadOut) {
  DiscSpec d = AppendableAudioDisc({3000, 2000});
  d.state = 2;
  d.lastSessionOpen = false;
  d.nextWritable = -1;
  // Track 2 runs from 3150 and would end at 5150. The two lead-outs are set on either side of
  // that, so the length shows which was used: 5100 gives 1950 blocks and 5200 gives 2050.
  d.firstLeadOut = 5100;
  d.leadOut = 5200;
  for (TrackSpec& t : d.tracks)
    t.pma = false;
  Ref<testing::FakeContents> contents = BuildContents(d);
  // Byte 6 is the number of the last track. BuildContents wrote 2 there, and the 3 makes the disc
  // information promise a track that has no TOC entry.
  contents->GetDiscInformation()[6] = 3;
  struct Case {
    bool fullToc;
    int32_t length;
  };
  for (const Case c : {Case{true, 5100 - 3150}, Case{false, 5200 - 3150}}) {
    // Each case works on its own clone, so taking away the full TOC leaves the shared contents
    // whole. A clone starts with a count of one, which adopt takes over.
    Ref<testing::FakeContents> copy = adopt(static_cast<testing::FakeContents*>(contents->Clone()));
    if (!c.fullToc)
      copy->fullToc.reset();
    device->contents = copy;
    cd = MakeDisc(nullptr, device.get());
    ASSERT_TRUE(cd->Attach());
    Ref<ITrack> two = adopt(cd->FindTrack(2));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->GetLength(), 0);
    // GetLength is 0 for want of a manager, so the length taken from the TOC is read from the
    // engine's own class. Nothing is taken off for the end of the track here, unlike the 2 blocks
    // in the test above.
    EXPECT_EQ(static_cast<Track*>(two.get())->BlocksOnDisc(), c.length) << c.fullToc;
  }
}

TEST_F(DiscModelTest, EntriesWithoutTheirRecordsAreSkipped) {
  DiscSpec d = AppendableAudioDisc({3000, 2000, 1000});
  d.tracks[0].info = false;
  d.tracks[2].pma = false;
  device->contents = BuildContents(d);
  // Track records are 34 bytes long and byte 3 holds the session, so this changes the record of
  // track 2. Track 1 has a record of zeros, and only track 3 remains usable.
  device->contents->trackInfo->at(34 + 3) = 7;  // a session the disc does not have
  cd = MakeDisc(nullptr, device.get());
  ASSERT_TRUE(cd->Attach());
  EXPECT_EQ(disc()->GetTrackCount(), 1);
  Ref<ITrack> three = adopt(cd->FindTrack(3));
  ASSERT_TRUE(three);
  EXPECT_EQ(three->GetLength(), 0);
  // Skipping tracks 1 and 2 doesn't disturb track 3, which starts at 3000 + 150 + 2000 + 150 =
  // 5300 and is measured against the lead-out at 6300, giving 998.
  EXPECT_EQ(static_cast<Track*>(three.get())->BlocksOnDisc(), 6300 - 5300 - 2);
  EXPECT_EQ(Reported(), (std::vector<Said>{{kAttach, Phase::Progress, 2},
                                           {kAttach, Phase::Progress, 5},
                                           {kAttach, Phase::Failed, 18},
                                           {kAttach, Phase::Progress, -6},
                                           {kAttach, Phase::Progress, 19},
                                           {kAttach, Phase::Progress, 17},
                                           {kAttach, Phase::Failed, 18}}));
  // An empty record gives a failed report 18, and an unknown session gives -6 as progress only.
  // Neither stops the attach.
  EXPECT_EQ(device->source->Reports()[2].params.at("TRACK"), 1);
  EXPECT_EQ(device->source->Reports()[3].params.at("TRACK"), 2);
}

// A track the disc could not describe leaves a gap in the numbers; the plan
// still ends with its own last track.
TEST_F(DiscModelTest, RemainingBlocksEndWithThePlansLastTrackWhenDiscTracksAreMissing) {
  DiscSpec d = AppendableAudioDisc({3000, 2000, 1000});
  d.tracks[0].info = false;
  Attach(d);
  Ref<ISession> planned = adopt(cd->CreateSession());
  Ref<ITrack> four = AddTrack(planned.get(), 1000);
  // The disc object has tracks 2 and 3, so the new track is the third by count but number 4. A
  // count of tracks used as the last number would point at track 3. The next writable address is
  // 6300 + 11400 = 17700.
  EXPECT_EQ(four->GetTrackNumber(), 4);
  EXPECT_EQ(four->GetStartLBA(), d.nextWritable);
  ASSERT_TRUE(cd->SetFinalized(true));
  EXPECT_EQ(cd->GetRemainingBlocks(), d.freeBlocks - 1000);
}

TEST_F(DiscModelTest, ClosedDiscIsReadOnly) {
  Attach(AudioThenDataDisc());
  Ref<ISession> first = adopt(cd->GetSession(0));
  device->source->Clear();
  EXPECT_EQ(cd->CreateSession(), nullptr);
  EXPECT_FALSE(cd->SetFinalized(false));
  EXPECT_FALSE(cd->SetMultisession(true));
  EXPECT_FALSE(cd->RemoveSession(first.get()));
  // The read-only check comes before the checks of each call. Removing a session that is on the
  // disc gives -22 here, where an appendable disc answers -8.
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::CreateSession, Phase::Begin, 24},
                                           {Operation::CreateSession, Phase::Failed, -22},
                                           {Operation::SetFinalized, Phase::Begin, 22},
                                           {Operation::SetFinalized, Phase::Failed, -22},
                                           {Operation::SetMultisession, Phase::Begin, 20},
                                           {Operation::SetMultisession, Phase::Failed, -22},
                                           {Operation::RemoveSession, Phase::Begin, 25},
                                           {Operation::RemoveSession, Phase::Failed, -22}}));
  EXPECT_EQ(device->source->Find(24)->params.at("SESSION"), 3);
  EXPECT_EQ(cd->GetSessionCount(), 2);
  EXPECT_TRUE(cd->IsFinalized());
}

TEST_F(DiscModelTest, BareDiscRefusesEverythingButItsIdentity) {
  cd = MakeDisc(nullptr, device.get());
  // AddRef returns the count before the call and Release the count after it, so both give 1 for an
  // object with a single owner.
  EXPECT_EQ(cd->AddRef(), 1);
  EXPECT_EQ(cd->Release(), 1);
  Ref<IDevice> same = adopt(cd->GetDevice());
  EXPECT_EQ(same.get(), device.get());
  EXPECT_TRUE(cd.query<ICD>(kIdCD2));
  EXPECT_FALSE(cd.query<ICD>(kIdSession));
  EXPECT_FALSE(cd->IsAttached());
  EXPECT_FALSE(cd->IsPseudoAttached());

  // Each of these needs contents that were read, by an attach or as a pseudo copy, and without
  // them reports -41 once and returns its neutral value. For FirstNewSessionIndex that value is 0,
  // not the -1 of an attached disc without a plan, so 0 alone doesn't prove that a session is
  // planned.
  const std::vector<std::function<bool()>> guarded = {
      [&] { return cd->GetSessionCount() == 0; },
      [&] { return cd->GetSession(0) == nullptr; },
      [&] { return cd->FindTrack(1) == nullptr; },
      [&] { return cd->CreatePseudoCopy() == nullptr; },
      [&] { return !cd->IsEmpty(); },
      [&] { return !cd->TestReserved(0); },
      [&] { return !cd->SetFinalized(true); },
      [&] { return !cd->SetMultisession(true); },
      [&] { return cd->FirstNewSessionIndex() == 0; },
      [&] { return cd->CreateSession() == nullptr; },
      [&] { return !cd->RemoveSession(nullptr); },
      [&] { return disc()->GetTrackCount() == 0; },
  };
  for (size_t i = 0; i < guarded.size(); ++i) {
    device->source->Clear();
    EXPECT_TRUE(guarded[i]()) << i;
    EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::DiscState, Phase::Failed, -41}})) << i;
  }
  device->source->Clear();
  // This needs a real attach and reports -40; a pseudo copy gets the same answer.
  // GetSessionByNumber returns null without adding a report, so a single one is expected for the
  // two calls.
  EXPECT_EQ(cd->GetRemainingBlocks(), 0);
  EXPECT_EQ(cd->GetSessionByNumber(1), nullptr);
  EXPECT_EQ(Reported(), (std::vector<Said>{{Operation::DiscState, Phase::Failed, -40}}));
}

TEST_F(DiscModelTest, PseudoCopyHoldsWhatWasReadAndCannotBeAttached) {
  Attach(AppendableAudioDisc({3000, 2000}));
  Ref<ISession> planned = adopt(cd->CreateSession());
  Ref<ITrack> track = AddTrack(planned.get(), 1000);

  Ref<ICD> copy = adopt(cd->CreatePseudoCopy());
  ASSERT_TRUE(copy);
  EXPECT_FALSE(copy->IsAttached());
  EXPECT_TRUE(copy->IsPseudoAttached());
  // The session and track planned above are left behind: the copy has the one session read from
  // the disc and its tracks 1 and 2.
  EXPECT_EQ(copy->GetSessionCount(), 1);
  EXPECT_EQ(copy->FindTrack(3), nullptr);
  Ref<ITrack> two = adopt(copy->FindTrack(2));
  ASSERT_TRUE(two);
  EXPECT_EQ(two->GetStartLBA(), 3150);

  device->source->Clear();
  EXPECT_FALSE(copy->Attach());
  EXPECT_EQ(Reported(), (std::vector<Said>{{kAttach, Phase::Failed, -42}}));
  EXPECT_TRUE(copy->IsPseudoAttached());
  device->source->Clear();
  EXPECT_EQ(copy->GetRemainingBlocks(), 0);
  EXPECT_EQ(device->source->Codes(), std::vector<int32_t>{-40});
  // Detaching drops the copied contents, and with them the reason for refusing Attach. The object
  // can then read the disc like any other.
  EXPECT_TRUE(copy->Detach());
  EXPECT_FALSE(copy->IsPseudoAttached());
  EXPECT_TRUE(copy->Attach());
  EXPECT_TRUE(copy->IsAttached());
}

TEST_F(DiscModelTest, UnreadableDiscLeavesTheObjectDetached) {
  Attach(AppendableAudioDisc({3000}));
  device->contents = nullptr;
  // Attaching again starts afresh: the contents of the first attach are not kept when the new read
  // fails.
  EXPECT_FALSE(cd->Attach());
  EXPECT_FALSE(cd->IsAttached());
  EXPECT_FALSE(cd->IsPseudoAttached());
  EXPECT_TRUE(cd->IsDiscChanged());

  // Contents without disc information say nothing about a disc.
  Ref<testing::FakeContents> nothing = BuildContents(BlankDisc());
  nothing->discInformation.reset();
  device->contents = nothing;
  device->source->Clear();
  EXPECT_FALSE(cd->Attach());
  // The read worked but gave nothing to describe, so the attach fails without any report. A caller
  // can't count on a message after every failure.
  EXPECT_TRUE(device->source->Codes().empty());
}

}  // namespace
}  // namespace zelk
