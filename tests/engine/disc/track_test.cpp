/*
 * Checks audio tracks from the block reads at the bottom to the layout at the top, against a fake
 * device whose bytes follow from the block address. The first group drives the reader that turns a
 * track's range into device requests, including short, failed and implausible answers. The second
 * plans tracks in a new session, where number and start block follow from the order and lengths of
 * the tracks before them. The third attaches discs with existing tracks and reads one back through
 * its data stream, which joins the track to the device reads. Device contents and failure switches
 * are set before the reader or disc is made.
 */
#include "engine/disc/track.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/disc/disc.h"
#include "engine/disc/disc_track_reader.h"
#include "engine/disc/track_layout.h"
#include "tests/engine/disc/disc_test_support.h"

namespace zelk {
namespace {

using drivers::ReadBlocksRequest;
using testing::AppendableAudioDisc;
using testing::BlankDisc;
using testing::BlockByte;
using testing::BuildContents;
using testing::DiscSpec;
using testing::FakeDevice;
using testing::ManagerFixture;
using testing::ScriptedStream;

constexpr uint32_t kAudio = drivers::kSectorCdda;

// ---- The disc track reader ----

class DiscTrackReaderTest : public ::testing::Test {
 protected:
  // The reader probes the device while it is constructed, so a test that wants the probe to fail
  // has to set that up before calling this.
  Ref<DiscTrackReader> Open(uint32_t lba, uint32_t count) {
    const ReadBlocksRequest request{lba, count, kAudio, drivers::kFieldUserData};
    return adopt(new DiscTrackReader(device->source.get(), device.get(), request));
  }
  // The buffer holds blocks first, first + 1, ... as the disc has them.
  static bool Holds(const std::vector<uint8_t>& buf, uint32_t first, uint32_t blocks) {
    // Expected bytes depend on the block's address on the disc, so data fetched from the wrong
    // place fails as surely as damaged data.
    for (uint32_t b = 0; b < blocks; ++b)
      for (uint32_t i = 0; i < 2352; ++i)
        if (buf[b * 2352 + i] != BlockByte(first + b, i))
          return false;
    return true;
  }

  Ref<FakeDevice> device = adopt(new FakeDevice);
  std::vector<uint8_t> buf = std::vector<uint8_t>(100 * 2352);
};

TEST_F(DiscTrackReaderTest, ReadsWholeBlocksOfItsTrackInOrder) {
  Ref<DiscTrackReader> reader = Open(1000, 1000);
  EXPECT_EQ(reader->GetBlockSize(), 2352u);
  EXPECT_EQ(reader->GetBlockCount(), 1000u);
  EXPECT_EQ(reader->GetLength(), 1000u * 2352);
  EXPECT_TRUE(reader->Test());

  ASSERT_EQ(reader->ReadBlocks(buf.data(), 27), 27u * 2352);
  EXPECT_TRUE(Holds(buf, 1000, 27));
  // Positions count bytes from the start of the track, not blocks and not disc addresses: 27
  // blocks are 63504.
  EXPECT_EQ(reader->GetPosition(), 27u * 2352);

  // The device serves 27 blocks a call: 40 blocks take two calls.
  ASSERT_EQ(reader->ReadBlocks(buf.data(), 40), 40u * 2352);
  EXPECT_TRUE(Holds(buf, 1027, 40));
  // The first read took one request. The second starts at 1000 + 27 = 1027 and gets 27 blocks,
  // then asks for the remaining 40 - 27 = 13 at 1054.
  ASSERT_EQ(device->requests.size(), 3u);
  EXPECT_EQ(device->requests[1].lba, 1027u);
  EXPECT_EQ(device->requests[2].lba, 1054u);
  EXPECT_EQ(device->requests[2].count, 13u);
  EXPECT_EQ(device->requests[2].sectorType, kAudio);
  EXPECT_EQ(device->requests[2].fieldFlags, drivers::kFieldUserData);
}

TEST_F(DiscTrackReaderTest, NeverReadsOrSkipsPastItsTrack) {
  Ref<DiscTrackReader> reader = Open(1000, 1000);
  // A skip that would end one block past the track is refused whole and moves nothing, while a
  // skip to the exact end is allowed.
  EXPECT_FALSE(reader->SkipBlocks(1001));
  EXPECT_EQ(reader->GetPosition(), 0u);
  EXPECT_TRUE(reader->SkipBlocks(1000));
  EXPECT_TRUE(reader->IsEOF());

  ASSERT_TRUE(reader->Reset());
  ASSERT_TRUE(reader->SkipBlocks(990));
  // From block 990 only 10 of the 27 blocks are left, so the read is cut to those, at disc blocks
  // 1990 to 1999.
  EXPECT_EQ(reader->ReadBlocks(buf.data(), 27), 10u * 2352);
  EXPECT_TRUE(Holds(buf, 1990, 10));
  EXPECT_TRUE(reader->IsEOF());
  // Zero at the end of the track is not an error. Since a failed read also returns zero, HasError
  // is what tells the two apart.
  EXPECT_EQ(reader->ReadBlocks(buf.data(), 27), 0u);
  EXPECT_FALSE(reader->HasError());
  for (const ReadBlocksRequest& r : device->requests)
    EXPECT_LE(r.lba + r.count, 2000u);
}

TEST_F(DiscTrackReaderTest, FailedReadKeepsPositionUntilReset) {
  Ref<DiscTrackReader> reader = Open(500, 1000);
  ASSERT_EQ(reader->ReadBlocks(buf.data(), 27), 27u * 2352);
  // Device calls are counted from the start: the read above was call 1, and the 40 blocks below
  // take calls 2 and 3.
  device->failOnCall = 3;  // the second call of the next read
  // The first 27 blocks did arrive, yet the read counts as a whole: it returns zero and the
  // position stays where it was.
  EXPECT_EQ(reader->ReadBlocks(buf.data(), 40), 0u);
  EXPECT_EQ(reader->GetPosition(), 27u * 2352);
  EXPECT_TRUE(reader->HasError());
  EXPECT_FALSE(reader->Test());
  const int calls = device->readCalls;
  // After an error the reader answers zero without asking the device again, as the unchanged call
  // count shows.
  EXPECT_EQ(reader->ReadBlocks(buf.data(), 1), 0u);
  EXPECT_EQ(device->readCalls, calls);

  // Reset clears the error and goes back to the start of the track, so the next block is 500 and
  // not 527.
  ASSERT_TRUE(reader->Reset());
  EXPECT_FALSE(reader->HasError());
  ASSERT_EQ(reader->ReadBlocks(buf.data(), 1), 2352u);
  EXPECT_TRUE(Holds(buf, 500, 1));
}

TEST_F(DiscTrackReaderTest, FailedProbeLeavesAnUnusableReader) {
  device->probeWorks = false;
  Ref<DiscTrackReader> reader = Open(0, 1000);
  EXPECT_TRUE(reader->HasError());
  EXPECT_FALSE(reader->Test());
  // Block size and length depend on the probe, so both are zero without it. Unlike a failed read,
  // a failed probe can't be cleared by Reset.
  EXPECT_EQ(reader->GetBlockSize(), 0u);
  EXPECT_EQ(reader->GetLength(), 0u);
  EXPECT_EQ(reader->ReadBlocks(buf.data(), 1), 0u);
  EXPECT_FALSE(reader->Reset());
  EXPECT_EQ(device->readCalls, 0);
}

// A drive's answer that claims more than the room it was given, another
// sector size than the probe reported, or nothing at all, fails the read
// instead of moving the position by what never arrived.
TEST_F(DiscTrackReaderTest, ImplausibleAnswersFailTheRead) {
  using Answer = void (*)(uint32_t*, uint32_t*);
  // Each function alters the byte count or the sector size of the answer. The last one, 100 bytes,
  // is not a whole number of 2352-byte blocks.
  const Answer answers[] = {
      [](uint32_t* bytes, uint32_t*) { *bytes += 2352 * 1000; },
      [](uint32_t*, uint32_t* bps) { *bps = 2048; },
      [](uint32_t* bytes, uint32_t*) { *bytes = 0; },
      [](uint32_t* bytes, uint32_t*) { *bytes = 100; },
  };
  for (Answer answer : answers) {
    device->answer = answer;
    // Errors stay with a reader, so each answer gets a new one.
    Ref<DiscTrackReader> reader = Open(0, 1000);
    EXPECT_EQ(reader->ReadBlocks(buf.data(), 5), 0u);
    EXPECT_TRUE(reader->HasError());
    EXPECT_EQ(reader->GetPosition(), 0u);
  }
}

TEST_F(DiscTrackReaderTest, AsksTheDeviceForItsSources) {
  Ref<DiscTrackReader> reader = Open(0, 10);
  Ref<IDevice> face = adopt(static_cast<IDevice*>(reader->QuerySource(kIdDevice2)));
  EXPECT_EQ(face.get(), device.get());
  EXPECT_EQ(reader->QuerySource(kIdBuffer), nullptr);
}

// ---- New tracks and their layout ----

class TrackLayoutTest : public ::testing::Test {
 protected:
  void Attach(const DiscSpec& spec) {
    device->contents = BuildContents(spec);
    cd = MakeDisc(nullptr, device.get());
    ASSERT_TRUE(cd->Attach());
    session = adopt(cd->CreateSession());
    ASSERT_TRUE(session);
  }
  // Zero bytes means a track without a stream. The checks are EXPECT because ASSERT can't be used
  // in a function that returns a value, hence the test for null before the stream is attached.
  Ref<ITrack> NewTrack(uint64_t bytes) {
    Ref<ITrack> track = adopt(session->CreateTrack(kTrackTypeAudio, kIdTrack2));
    EXPECT_TRUE(track);
    if (track && bytes) {
      EXPECT_TRUE(track->AttachDataStream(adopt(new ScriptedStream(1, bytes, bytes)).get()));
    }
    return track;
  }

  Ref<FakeDevice> device = adopt(new FakeDevice);
  Ref<ICD> cd;
  Ref<ISession> session;
};

TEST_F(TrackLayoutTest, AttachedStreamSetsLengthInWholeBlocksOfAtLeastTwoSeconds) {
  Attach(BlankDisc());
  Ref<ITrack> track = NewTrack(0);
  EXPECT_EQ(track->GetLength(), 0);
  EXPECT_EQ(track->GetBlockSize(), 2352);

  struct Case {
    uint64_t bytes;
    int32_t blocks, minutes, seconds;
  };
  // Lengths round up to whole blocks, then up to at least 150, which is two seconds at 75 blocks
  // each: 1000 bytes fill one block and count as 150. The reported time adds another 150 blocks,
  // so 150 reads as 300 / 75 = 4 seconds, and 4500 as 4650 / 75 = 62 seconds, or 1:02. The one
  // extra byte in the last case costs a full block and shows up as frame 1.
  for (const Case c :
       {Case{1000, 150, 0, 4}, Case{4500 * 2352, 4500, 1, 2}, Case{4500 * 2352 + 1, 4501, 1, 2}}) {
    device->source->Clear();
    ASSERT_TRUE(track->AttachDataStream(adopt(new ScriptedStream(1, c.bytes, c.bytes)).get()));
    EXPECT_EQ(track->GetLength(), c.blocks);
    const testing::Reported* said = device->source->Find(64);
    ASSERT_NE(said, nullptr);
    EXPECT_EQ(said->op, Operation::AttachDataStream);
    EXPECT_EQ(said->phase, Phase::Done);
    EXPECT_EQ(said->params.at("BYTES"), static_cast<int32_t>(c.bytes));
    EXPECT_EQ(said->params.at("%_TRACK%"), 1);
    EXPECT_EQ(said->params.at("MINUTES"), c.minutes);
    EXPECT_EQ(said->params.at("SECONDS"), c.seconds);
    EXPECT_EQ(said->params.at("FRAMES"), c.blocks == 4501 ? 1 : 0);
  }
}

TEST_F(TrackLayoutTest, TracksOfTheFirstSessionFollowEachOtherAfterTwoSeconds) {
  Attach(BlankDisc());
  Ref<ITrack> a = NewTrack(4500 * 2352);
  Ref<ITrack> b = NewTrack(4500 * 2352);
  Ref<ITrack> c = NewTrack(4500 * 2352);
  EXPECT_EQ(a->GetStartLBA(), 0);
  // Each start is the previous start plus its length plus a gap of 150: 0 + 4500 + 150 = 4650,
  // then 4650 + 4500 + 150 = 9300.
  EXPECT_EQ(b->GetStartLBA(), 4650);
  EXPECT_EQ(c->GetStartLBA(), 9300);
  EXPECT_EQ(a->GetTrackNumber(), 1);
  EXPECT_EQ(b->GetTrackNumber(), 2);
  EXPECT_EQ(c->GetTrackNumber(), 3);
  EXPECT_EQ(c->GetSessionNumber(), 1);
  int32_t m = 0, s = 0, f = 0;
  a->GetStartMSF(&m, &s, &f);
  EXPECT_EQ((std::vector<int32_t>{m, s, f}), (std::vector<int32_t>{0, 2, 0}));

  ASSERT_TRUE(session->MoveTrackBeforeTrack(c.get(), a.get()));
  EXPECT_EQ(c->GetTrackNumber(), 1);
  EXPECT_EQ(c->GetStartLBA(), 0);
  EXPECT_EQ(a->GetTrackNumber(), 2);
  EXPECT_EQ(a->GetStartLBA(), 4650);
  EXPECT_EQ(b->GetTrackNumber(), 3);
  EXPECT_EQ(b->GetStartLBA(), 9300);

  // A longer first track pushes the others back.
  ASSERT_TRUE(c->AttachDataStream(adopt(new ScriptedStream(1, 6000 * 2352, 6000 * 2352)).get()));
  // Starts follow a length changed later too: 6000 + 150 = 6150, then 6150 + 4500 + 150 = 10800.
  EXPECT_EQ(a->GetStartLBA(), 6150);
  EXPECT_EQ(b->GetStartLBA(), 10800);
}

// The disc's tracks are not readable here (no manager makes their streams);
// the layout still counts the blocks they take.
TEST_F(TrackLayoutTest, NewSessionStartsAfterTheLastSessionsLeadOutAndLeadIn) {
  DiscSpec disc = AppendableAudioDisc({20000, 20000, 20000, 20000});
  disc.tracks.push_back({5, 1, 100000, 20000});
  disc.leadOut = 120000;
  disc.firstLeadOut = 120000;
  // This is 11400 blocks past the lead-out at 120000: 6750 for the first session's lead-out, 4500
  // for the next lead-in and the usual 150 before a track.
  disc.nextWritable = 131400;
  Attach(disc);
  EXPECT_EQ(session->GetNumber(), 2);
  Ref<ITrack> six = NewTrack(3000 * 2352);
  Ref<ITrack> seven = NewTrack(1000 * 2352);
  // Numbers run on from the five tracks on the disc, although this session's list starts empty.
  EXPECT_EQ(six->GetTrackNumber(), 6);
  EXPECT_EQ(seven->GetTrackNumber(), 7);
  EXPECT_EQ(six->GetStartLBA(), 131400);
  EXPECT_EQ(seven->GetStartLBA(), 131400 + 3000 + 150);
  EXPECT_EQ(seven->GetSessionNumber(), 2);
}

TEST(AddressRuleTest, StartsAndLengthsReadAsTimesFromTwoSecondsBeforeBlockZero) {
  struct Case {
    int32_t address, minutes, seconds, frames;
  };
  // The address plus 150 is split into minutes, seconds and frames at 75 frames a second: 404849
  // gives 404999, which is 89:59:74. The next address uses another offset: 104:58:00 is 472350
  // frames, 67500 above 404850.
  for (const Case c : {Case{0, 0, 2, 0}, Case{-150, 0, 0, 0}, Case{404849, 89, 59, 74},
                       Case{404850, 104, 58, 0}, Case{4500, 1, 2, 0}}) {
    const MsfTime t = AddressToMsf(c.address);
    EXPECT_EQ(t.minutes, c.minutes) << c.address;
    EXPECT_EQ(t.seconds, c.seconds) << c.address;
    EXPECT_EQ(t.frames, c.frames) << c.address;
  }
}

TEST_F(TrackLayoutTest, AudioSettingsChangeOnlyTheirOwnControlBits) {
  Attach(BlankDisc());
  Ref<ITrack> track = NewTrack(0);
  ASSERT_TRUE(track->SetPreEmphasis(true));
  ASSERT_TRUE(track->SetFourChannel(true));
  // Pre-emphasis is bit 1 and four channels is bit 8, together 9. Clearing the first must leave
  // the 8 alone.
  EXPECT_EQ(track->GetControl(), 9);
  EXPECT_EQ(track->GetChannels(), 4);
  EXPECT_TRUE(track->GetPreEmphasis());
  EXPECT_TRUE(track->IsAudio());
  ASSERT_TRUE(track->SetPreEmphasis(false));
  EXPECT_EQ(track->GetControl(), 8);
  EXPECT_FALSE(track->GetPreEmphasis());
}

// Reports a plausible length but fails its test, so a track that looked at the length alone would
// accept it.
class FailingTestStream final : public Object<IDataStream, kIdDataStream> {
 public:
  void* QuerySource(int32_t) override { return nullptr; }
  bool Read(void*, uint32_t) override { return false; }
  uint32_t ReadSome(void*, uint32_t) override { return 0; }
  bool Skip(uint32_t) override { return false; }
  uint32_t ReadAvailable(void*, uint32_t) override { return 0; }
  bool IsEOF() override { return true; }
  bool HasError() override { return true; }
  uint64_t GetLength() override { return 100000; }
  uint64_t GetPosition() override { return 0; }
  bool Reset() override { return false; }
  bool Test() override { return false; }
};

TEST_F(TrackLayoutTest, StreamThatFailsItsTestIsRefused) {
  Attach(BlankDisc());
  Ref<ITrack> track = NewTrack(1000);
  device->source->Clear();
  EXPECT_FALSE(track->AttachDataStream(adopt(new FailingTestStream).get()));
  // The refusal is a single message, with no Begin before it.
  EXPECT_EQ(device->source->Codes(), std::vector<int32_t>{-23});
  EXPECT_EQ(track->GetLength(), 150);
  Ref<IDataStream> kept = adopt(track->GetDataStream());
  // This is the check that proves the old stream was kept: 100000 bytes fill only 43 blocks, so
  // the refused stream would have given the same 150-block minimum.
  EXPECT_EQ(kept->GetLength(), 1000u);
}

// ---- Tracks read from the disc ----

class DiscTrackTest : public ::testing::Test {
 protected:
  Ref<ITrack> Attach(const DiscSpec& spec, int32_t number) {
    device->contents = BuildContents(spec);
    // A real manager is passed here, unlike in the layout tests, so that the disc's tracks can
    // make their data streams.
    cd = MakeDisc(manager.manager(), device.get());
    EXPECT_TRUE(cd->Attach());
    return adopt(cd->FindTrack(number));
  }

  ManagerFixture manager;
  Ref<FakeDevice> device = adopt(new FakeDevice);
  Ref<ICD> cd;
};

TEST_F(DiscTrackTest, ControlNibbleDecidesKindAndType) {
  DiscSpec disc;
  disc.state = 2;
  disc.lastSessionOpen = false;
  // Tracks are 1000 blocks long with gaps of 150, which puts the lead-out at 3450 + 1000 = 4450.
  // The fifth value is the control nibble, and the sixth, given for two of the data tracks, picks
  // Mode1 or Mode2.
  disc.tracks = {{1, 1, 0, 1000, 2},
                 {2, 1, 1150, 1000, 4, 1},
                 {3, 1, 2300, 1000, 12},
                 {4, 1, 3450, 1000, 6, 2}};
  disc.leadOut = 4450;
  disc.firstLeadOut = 4450;
  struct Case {
    int32_t number;
    bool audio, data, copy;
    int32_t type;
    bool full;
  };
  // Bit 4 marks data and bit 2 permits copying, so 6 is a data track that may be copied. With 12,
  // bit 8 is set beside bit 4, and the track is neither audio nor data.
  for (const Case c : {Case{1, true, false, true, kTrackTypeAudio, true},
                       Case{2, false, true, false, kTrackTypeMode1, false},
                       Case{3, false, false, false, kTrackTypeOther, false},
                       Case{4, false, true, true, kTrackTypeMode2, false}}) {
    Ref<ITrack> track = Attach(disc, c.number);
    ASSERT_TRUE(track) << c.number;
    EXPECT_EQ(track->IsAudio(), c.audio) << c.number;
    EXPECT_EQ(track->IsData(), c.data) << c.number;
    EXPECT_EQ(track->IsCopyPermitted(), c.copy) << c.number;
    EXPECT_EQ(track->GetTrackType(), c.type) << c.number;
    EXPECT_TRUE(track->IsReadOnly());
    Ref<ITrack> base = track.query<ITrack>(kIdTrack);
    EXPECT_TRUE(base) << c.number;
    // The fuller track face is there for audio alone, while the base face is there for every kind.
    Ref<ITrack> full = track.query<ITrack>(kIdTrack2);
    EXPECT_EQ(static_cast<bool>(full), c.full) << c.number;
  }
}

TEST_F(DiscTrackTest, AudioTrackFromTheDiscRefusesEveryChange) {
  Ref<ITrack> track = Attach(AppendableAudioDisc({3000}), 1);
  ASSERT_TRUE(track);
  Ref<ITrack> full = track.query<ITrack>(kIdTrack2);
  ASSERT_TRUE(full);
  device->source->Clear();
  EXPECT_FALSE(full->AttachDataStream(adopt(new ScriptedStream(1, 5000, 5000)).get()));
  EXPECT_FALSE(full->SetFourChannel(true));
  EXPECT_FALSE(full->SetPreEmphasis(true));
  EXPECT_EQ(full->GetControl(), 0);
  // An accepted stream of 5000 bytes would have cut this to the 150-block minimum.
  EXPECT_EQ(full->GetLength(), 3000);
  // These refusals are silent, unlike those of a read-only session, which report a failure code.
  EXPECT_TRUE(device->source->Codes().empty());
}

// The track's data stream reads its own blocks back, and the reads behind
// it stay inside the track although the read-ahead asks in large steps.
TEST_F(DiscTrackTest, ReadsItsBlocksBackThroughItsStream) {
  Ref<ITrack> track = Attach(AppendableAudioDisc({300, 200, 400}), 2);
  ASSERT_TRUE(track);
  // The first track's 300 blocks and the gap of 150 come before it, so it covers blocks 450 to
  // 649.
  EXPECT_EQ(track->GetStartLBA(), 450);
  EXPECT_EQ(track->GetLength(), 200);
  Ref<IDataStream> stream = adopt(track->GetDataStream());
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->GetLength(), 200u * 2352);
  // Ten bytes more than the track holds, so the read has to stop short at the track's end.
  std::vector<uint8_t> all(200 * 2352 + 10);
  EXPECT_EQ(stream->ReadSome(all.data(), static_cast<uint32_t>(all.size())), 200u * 2352);
  EXPECT_TRUE(stream->IsEOF());
  bool same = true;
  for (uint32_t b = 0; b < 200 && same; ++b)
    for (uint32_t i = 0; i < 2352 && same; ++i)
      same = all[b * 2352 + i] == BlockByte(450 + b, i);
  EXPECT_TRUE(same);
  // Without any requests the loop below would pass without checking a thing.
  ASSERT_FALSE(device->requests.empty());
  for (const ReadBlocksRequest& r : device->requests) {
    EXPECT_GE(r.lba, 450u);
    EXPECT_LE(r.lba + r.count, 650u);
  }
}

TEST_F(DiscTrackTest, TrackWhoseReaderFailsHasNoStreamAndNoAudioLength) {
  device->probeWorks = false;
  Ref<ITrack> track = Attach(AppendableAudioDisc({300, 200}), 1);
  ASSERT_TRUE(track);
  EXPECT_EQ(track->GetDataStream(), nullptr);
  // The disc lists 300 blocks for this track, but without a working reader its length is zero. The
  // block size stays 2352, where the bare reader answers zero.
  EXPECT_EQ(track->GetLength(), 0);
  EXPECT_EQ(track->GetBlockSize(), 2352);
  Ref<ICD> back = adopt(track->GetCD());
  EXPECT_EQ(back.get(), cd.get());
}

}  // namespace
}  // namespace zelk
