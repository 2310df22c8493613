/*
 * Drives a session's track list through creating, moving, removing and looking up tracks, with a
 * fake device in place of a drive, and checks both the answers and the messages left in
 * device->source. Plan opens a new session on a blank disc, while tests that need tracks already
 * on the disc call Attach with their own contents. Where SaidBy is compared with a list, a
 * missing, extra or misplaced message fails the test. Clear therefore has to run after the setup
 * and before the call being checked.
 */
#include "engine/disc/session.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/disc/disc.h"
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

constexpr auto kCreate = Operation::CreateTrack;
constexpr auto kMove = Operation::MoveTrack;
constexpr auto kRemove = Operation::RemoveTrack;

class SessionTest : public ::testing::Test {
 protected:
  // The contents go into the device before the disc is made, because attaching works from what the
  // device holds at that moment.
  void Attach(const DiscSpec& spec) {
    device->contents = BuildContents(spec);
    cd = MakeDisc(nullptr, device.get());
    ASSERT_TRUE(cd->Attach());
  }
  void Plan() {
    Attach(BlankDisc());
    session = adopt(cd->CreateSession());
    ASSERT_TRUE(session);
    // Drops whatever attaching and creating the session reported, so a test starts with an empty
    // message list.
    device->source->Clear();
  }
  // The stream is exactly 1000 blocks of 2352 bytes long, so a second track made this way starts
  // at 1000 + 150 = 1150. Attaching it reports a message too, which is why tests clear the source
  // after calling this.
  Ref<ITrack> NewTrack() {
    Ref<ITrack> track = adopt(session->CreateTrack(kTrackTypeAudio, kIdTrack2));
    if (track)
      track->AttachDataStream(adopt(new ScriptedStream(1, 1000 * 2352, 1000 * 2352)).get());
    return track;
  }
  std::vector<int32_t> Numbers(const std::vector<ITrack*>& tracks) {
    std::vector<int32_t> out;
    for (ITrack* t : tracks)
      out.push_back(t->GetTrackNumber());
    return out;
  }
  // The pointers are borrowed: each reference from GetTrack is released at the end of its loop
  // pass, and the session's own list keeps the track alive. They hold only until that track is
  // removed.
  std::vector<ITrack*> List() {
    std::vector<ITrack*> out;
    for (int32_t i = 0; i < session->GetTrackCount(); ++i) {
      Ref<ITrack> t = adopt(session->GetTrack(i));
      out.push_back(t.get());
    }
    return out;
  }

  Ref<FakeDevice> device = adopt(new FakeDevice);
  Ref<ICD> cd;
  Ref<ISession> session;
};

TEST_F(SessionTest, CreatedAudioTracksAreNumberedInListOrder) {
  Plan();
  for (int32_t n = 1; n <= 3; ++n) {
    device->source->Clear();
    Ref<ITrack> track = adopt(session->CreateTrack(kTrackTypeAudio, kIdTrack2));
    ASSERT_TRUE(track);
    EXPECT_EQ(track->GetTrackNumber(), n);
    // Code 27 stands where a Mode1 request gets 28 and a Mode2 request gets 29; code 30 follows
    // once the track's number is known, and carries it under two parameter names.
    EXPECT_EQ((SaidBy(device->source.get())), (std::vector<Said>{{kCreate, Phase::Begin, 26},
                                                                 {kCreate, Phase::Progress, 27},
                                                                 {kCreate, Phase::Progress, 30},
                                                                 {kCreate, Phase::Done, 0}}));
    EXPECT_EQ(device->source->Find(30)->params.at("TRACK"), n);
    EXPECT_EQ(device->source->Find(30)->params.at("%_TRACK%"), n);
    EXPECT_EQ(device->source->Find(26)->params.at("SESSION"), 1);
  }
  EXPECT_EQ(session->GetTrackCount(), 3);
  // Numbers count from 1 and indexes from 0, so number 2 and index 1 are the same track. With
  // three tracks, index 3 and number 4 are the first values past the end.
  Ref<ITrack> second = adopt(session->GetTrackByNumber(2));
  Ref<ITrack> atOne = adopt(session->GetTrack(1));
  EXPECT_EQ(second.get(), atOne.get());
  EXPECT_EQ(session->GetTrack(3), nullptr);
  EXPECT_EQ(session->GetTrack(-1), nullptr);
  EXPECT_EQ(session->GetTrackByNumber(4), nullptr);
}

TEST_F(SessionTest, OnlyAudioTracksAreCreated) {
  Plan();
  struct Case {
    int32_t type, id;
    std::vector<Said> said;
  };
  // A wrong id or an unknown type ends in a Failed message. The two data types also give null, but
  // their last message is a Progress one, with neither Failed nor Done after it.
  const Case cases[] = {
      {kTrackTypeAudio,
       kIdBlockStream,
       {{kCreate, Phase::Begin, 26}, {kCreate, Phase::Failed, -9}}},
      {kTrackTypeMode1, kIdTrack2, {{kCreate, Phase::Begin, 26}, {kCreate, Phase::Progress, 28}}},
      {kTrackTypeMode2, kIdTrack2, {{kCreate, Phase::Begin, 26}, {kCreate, Phase::Progress, 29}}},
      {5, kIdTrack2, {{kCreate, Phase::Begin, 26}, {kCreate, Phase::Failed, -10}}},
  };
  for (const Case& c : cases) {
    device->source->Clear();
    EXPECT_EQ(session->CreateTrack(c.type, c.id), nullptr);
    EXPECT_EQ(SaidBy(device->source.get()), c.said) << c.type;
    EXPECT_EQ(session->GetTrackCount(), 0);
  }
  // Clear runs at the head of the loop, so the messages of the last case, type 5, are still there
  // to look up.
  EXPECT_EQ(device->source->Find(-10)->params.at("TRACKTYPE"), 5);

  // Ids 0 and 3 give the same track face as 14.
  Ref<ITrack> main = adopt(session->CreateTrack(kTrackTypeAudio, kIdMain));
  ASSERT_TRUE(main);
  EXPECT_TRUE(main.query<ITrack>(kIdTrack2));
}

TEST_F(SessionTest, DiscHoldsTracksOneToNinetyNine) {
  Plan();
  std::vector<Ref<ITrack>> tracks;
  for (int i = 0; i < 99; ++i)
    tracks.push_back(adopt(session->CreateTrack(kTrackTypeAudio, kIdTrack2)));
  EXPECT_EQ(tracks.back()->GetTrackNumber(), 99);
  device->source->Clear();
  EXPECT_EQ(session->CreateTrack(kTrackTypeAudio, kIdTrack2), nullptr);
  // The hundredth request still reports its Begin before it is refused, and the list keeps its 99
  // tracks.
  EXPECT_EQ((SaidBy(device->source.get())),
            (std::vector<Said>{{kCreate, Phase::Begin, 26}, {kCreate, Phase::Failed, -28}}));
  EXPECT_EQ(session->GetTrackCount(), 99);

  // Removing one makes room again.
  ASSERT_TRUE(session->RemoveTrack(tracks[40].get()));
  EXPECT_TRUE(adopt(session->CreateTrack(kTrackTypeAudio, kIdTrack2)));
}

TEST_F(SessionTest, NinetyNineTracksCountAcrossSessions) {
  // The 97 tracks on the disc take numbers 1 to 97, which leaves 98 and 99 for the new session,
  // although its own list is empty.
  DiscSpec disc = AppendableAudioDisc(std::vector<int32_t>(97, 300));
  Attach(disc);
  session = adopt(cd->CreateSession());
  ASSERT_TRUE(session);
  Ref<ITrack> t98 = NewTrack();
  Ref<ITrack> t99 = NewTrack();
  ASSERT_TRUE(t99);
  EXPECT_EQ(t99->GetTrackNumber(), 99);
  EXPECT_EQ(session->CreateTrack(kTrackTypeAudio, kIdTrack2), nullptr);
  // Nothing was cleared since attaching, so a count of one also shows that tracks 98 and 99 were
  // not refused.
  EXPECT_EQ(device->source->Count(-28), 1);
}

TEST_F(SessionTest, MovePutsTheTrackBeforeTheOtherAndRenumbers) {
  Plan();
  Ref<ITrack> a = NewTrack();
  Ref<ITrack> b = NewTrack();
  Ref<ITrack> c = NewTrack();
  struct Case {
    ITrack* track;
    ITrack* before;
    std::vector<ITrack*> after;
  };
  // The cases run in sequence, each starting from the order the one before left, so they can't be
  // rearranged. In the second, taking C out of [C, A, B] shifts B from index 2 to 1, and C must
  // land at that new index. The last moves a track before itself, which succeeds and changes
  // nothing.
  const Case cases[] = {
      {c.get(), a.get(), {c.get(), a.get(), b.get()}},  // from [A, B, C]
      {c.get(), b.get(), {a.get(), c.get(), b.get()}},  // from [C, A, B]
      {a.get(), b.get(), {c.get(), a.get(), b.get()}},  // from [A, C, B]
      {c.get(), c.get(), {c.get(), a.get(), b.get()}},
  };
  for (const Case& m : cases) {
    device->source->Clear();
    ASSERT_TRUE(session->MoveTrackBeforeTrack(m.track, m.before));
    EXPECT_EQ(List(), m.after);
    EXPECT_EQ(Numbers(List()), (std::vector<int32_t>{1, 2, 3}));
    // All three tracks are 1000 blocks long, so the second place starts at 1150 whichever track
    // holds it.
    EXPECT_EQ(List()[1]->GetStartLBA(), 1150);
    EXPECT_EQ((SaidBy(device->source.get())),
              (std::vector<Said>{{kMove, Phase::Begin, 31}, {kMove, Phase::Done, 0}}));
  }
  // From [C, A, B]: A before C.
  ASSERT_TRUE(session->MoveTrackBeforeTrack(a.get(), c.get()));
  EXPECT_EQ(List(), (std::vector<ITrack*>{a.get(), c.get(), b.get()}));
  // One reference is the list's and one is this test's; the moves must neither leak nor drop any.
  EXPECT_EQ(testing::RefCount(a.get()), 2);
}

TEST_F(SessionTest, RemoveDropsTheListsReferenceAndClosesTheGap) {
  Plan();
  Ref<ITrack> a = NewTrack();
  Ref<ITrack> b = NewTrack();
  EXPECT_EQ(b->GetStartLBA(), 1150);
  device->source->Clear();
  ASSERT_TRUE(session->RemoveTrack(a.get()));
  EXPECT_EQ((SaidBy(device->source.get())),
            (std::vector<Said>{{kRemove, Phase::Begin, 32}, {kRemove, Phase::Done, 0}}));
  // With A gone, B takes over number 1 and block 0 in place of number 2 and block 1150.
  EXPECT_EQ(b->GetTrackNumber(), 1);
  EXPECT_EQ(b->GetStartLBA(), 0);
  // AddRef answers the count from before the call, so 1 means a sole owner; the Release below
  // undoes it.
  EXPECT_EQ(a->AddRef(), 1);  // only this test's reference was left
  a->Release();
}

TEST_F(SessionTest, TracksOfOtherSessionsAreNotFound) {
  Attach(AppendableAudioDisc({300, 300}));
  Ref<ISession> onDisc = adopt(cd->GetSession(0));
  Ref<ITrack> foreign = adopt(onDisc->GetTrack(0));
  session = adopt(cd->CreateSession());
  Ref<ITrack> mine = NewTrack();
  device->source->Clear();
  EXPECT_FALSE(session->RemoveTrack(foreign.get()));
  // The track to move is in the list here, so it is the lookup of the other one that fails.
  EXPECT_FALSE(session->MoveTrackBeforeTrack(mine.get(), foreign.get()));
  // A null track gets the same -15 as one from another session.
  EXPECT_FALSE(session->RemoveTrack(nullptr));
  EXPECT_EQ((SaidBy(device->source.get())), (std::vector<Said>{{kRemove, Phase::Begin, 32},
                                                               {kRemove, Phase::Failed, -15},
                                                               {kMove, Phase::Begin, 31},
                                                               {kMove, Phase::Failed, -13},
                                                               {kRemove, Phase::Begin, 32},
                                                               {kRemove, Phase::Failed, -15}}));
  EXPECT_EQ(session->GetTrackCount(), 1);
  EXPECT_EQ(onDisc->GetTrackCount(), 2);
}

TEST_F(SessionTest, SessionReadFromTheDiscRefusesChanges) {
  Attach(AppendableAudioDisc({300, 300}));
  Ref<ISession> onDisc = adopt(cd->GetSession(0));
  ASSERT_TRUE(onDisc->IsReadOnly());
  Ref<ITrack> one = adopt(onDisc->GetTrack(0));
  Ref<ITrack> two = adopt(onDisc->GetTrack(1));
  device->source->Clear();
  // The tracks passed below belong to this very session, so being read-only is the only ground for
  // refusal. The codes -11, -12 and -14 differ from the -13 and -15 given for tracks that aren't
  // found.
  EXPECT_EQ(onDisc->CreateTrack(kTrackTypeAudio, kIdTrack2), nullptr);
  EXPECT_FALSE(onDisc->MoveTrackBeforeTrack(two.get(), one.get()));
  EXPECT_FALSE(onDisc->RemoveTrack(one.get()));
  EXPECT_EQ((SaidBy(device->source.get())), (std::vector<Said>{{kCreate, Phase::Begin, 26},
                                                               {kCreate, Phase::Failed, -11},
                                                               {kMove, Phase::Begin, 31},
                                                               {kMove, Phase::Failed, -12},
                                                               {kRemove, Phase::Begin, 32},
                                                               {kRemove, Phase::Failed, -14}}));
  EXPECT_EQ(device->source->Find(-11)->params.at("SESSION"), 1);
  EXPECT_EQ(onDisc->GetTrackCount(), 2);
}

TEST_F(SessionTest, FacesShareOneCountAndAddRefAnswersTheOldCount) {
  Plan();
  // AddRef answers the old count and Release the new one: 2 goes up to 3 and back to 2, and both
  // calls return 2.
  EXPECT_EQ(session->AddRef(), 2);  // the disc's list and this test
  EXPECT_EQ(session->Release(), 2);
  Ref<ISession> again = session.query<ISession>(kIdSession);
  EXPECT_EQ(again.get(), session.get());
  // A session has no disc face of its own; the disc is reached through GetCD.
  EXPECT_FALSE(session.query<ISession>(kIdCD));
  Ref<ICD> owner = adopt(session->GetCD());
  EXPECT_EQ(owner.get(), cd.get());

  Ref<ITrack> track = NewTrack();
  EXPECT_EQ(track->AddRef(), 2);  // the session's list and this test
  EXPECT_EQ(track->Release(), 2);
  Ref<ISession> back = adopt(track->GetSession());
  EXPECT_EQ(back.get(), session.get());
}

}  // namespace
}  // namespace zelk
