// The engine's session laid out for disc-at-once writers: where each track's
// index 1 lies, its pregap and length, the disc type, the table posted to the
// client, and the sessions no layout can hold.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/cw_layout.h"
#include "engine/drivers/device_layout.h"
#include "tests/engine/drivers/disc_model_fakes.h"
#include "tests/engine/drivers/drivers_test_support.h"

namespace drivers {
namespace {

using drivers_test::Posted;
using model_fakes::FakeCD;
using model_fakes::FakeSession;

// Members stand as the case tables write them, type first; SessionOf hands them to Add the other
// way round, length first.
struct TrackShape {
  int32_t type;
  int32_t length;
};

// What one entry of the table must hold. The modes expected below are 15 for audio, 1 and 2 for
// the data modes and 0xFFFF for a type the library cannot write.
struct EntryWanted {
  int16_t number;
  uint16_t mode;
  long startFrames;  // the LBA of index 1
  long length;
  long pregap;
};

class DeviceLayoutTest : public drivers_test::DriverBench {
 protected:
  DeviceLayoutTest() {
    handle = std::make_unique<DriverHandle>();
    handle->manager = manager;
    handle->messageSource = source.get();
  }

  // Every call adds a new session to the one cd_, so the cases of a loop do not mix their tracks.
  // Track numbers count up from firstNumber, giving 5 and 6 in the later-session case.
  FakeSession& SessionOf(const std::vector<TrackShape>& tracks, int32_t firstNumber = 1) {
    FakeSession& session = cd_->AddSession();
    session.firstNumber = firstNumber;
    for (const TrackShape& t : tracks)
      session.Add(t.length, t.type);
    return session;
  }

  // Takes the reports out of the source, so a second call returns just what was posted since.
  // EXPECT is used because gtest's ASSERT macros cannot stand in a function that returns a value.
  std::vector<std::string> Dumps() {
    std::vector<std::string> texts;
    for (const Posted& p : source->Take()) {
      EXPECT_EQ(p.code, 59);
      EXPECT_EQ(p.op, zelk::Operation::Trace);
      EXPECT_EQ(p.phase, zelk::Phase::Trace);
      texts.push_back(p.message);
    }
    return texts;
  }

  zelk::Ref<FakeCD> cd_ = zelk::adopt(new FakeCD);
};

constexpr int32_t kAudio = zelk::kTrackTypeAudio;
constexpr int32_t kMode1 = zelk::kTrackTypeMode1;
constexpr int32_t kMode2 = zelk::kTrackTypeMode2;

TEST_F(DeviceLayoutTest, TracksLieWhereTheWriteProcessPutsTheirBlocks) {
  const struct {
    const char* name;
    std::vector<TrackShape> tracks;
    int32_t firstNumber;
    uint16_t discType;
    std::vector<EntryWanted> entries;
    long total;
  } cases[] = {
      {"one audio track", {{kAudio, 1000}}, 1, 1, {{1, 15, 0, 1000, 0}}, 1000},
      {"two audio tracks",
       {{kAudio, 1000}, {kAudio, 2000}},
       1,
       1,
       {{1, 15, 0, 1000, 0}, {2, 15, 1150, 2000, 150}},
       3150},
      {"a mode 2 track first makes a mode 2 disc",
       {{kMode2, 300}, {kAudio, 450}, {kAudio, 75}},
       1,
       2,
       {{1, 2, 0, 300, 0}, {2, 15, 450, 450, 150}, {3, 15, 1050, 75, 150}},
       1125},
      {"mode 1 then audio",
       {{kMode1, 4500}, {kAudio, 1}},
       1,
       1,
       {{1, 1, 0, 4500, 0}, {2, 15, 4650, 1, 150}},
       4651},
      {"a later session keeps its track numbers",
       {{kAudio, 800}, {kAudio, 900}},
       5,
       1,
       {{5, 15, 0, 800, 0}, {6, 15, 950, 900, 150}},
       1850},
      {"a type the library cannot write", {{4, 200}}, 1, 1, {{1, 0xFFFF, 0, 200, 0}}, 200},
      {"an empty audio track still takes its gap",
       {{kAudio, 0}, {kAudio, 10}},
       1,
       1,
       {{1, 15, 0, 0, 0}, {2, 15, 150, 10, 150}},
       160},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devlib::CwLayout layout;
    // A track of type 4 still builds: it keeps its length of 200 and gets mode 0xFFFF.
    ASSERT_TRUE(BuildCwLayout(handle.get(), &SessionOf(c.tracks, c.firstNumber), layout));
    EXPECT_EQ(layout.discType, c.discType);
    ASSERT_EQ(layout.trackCount, static_cast<int16_t>(c.entries.size()));
    // Block b of track i goes out at sum(lengths before i) + 150 * i + b.
    long written = 0;
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const devlib::CwTrackEntry& entry = layout.Track(static_cast<int>(i));
      const EntryWanted& want = c.entries[i];
      EXPECT_EQ(entry.number, want.number) << i;
      EXPECT_EQ(entry.mode, want.mode) << i;
      EXPECT_EQ(entry.start.ToFrames(), want.startFrames) << i;
      // The start is derived a second time from the entry before: with two audio tracks, written
      // is 1000 after the first, so the second begins at 1000 + 150 = 1150. The first track has no
      // gap in front.
      EXPECT_EQ(entry.start.ToFrames(), written + (i > 0 ? 150 : 0)) << i;
      EXPECT_EQ(entry.length.ToFrames(), want.length) << i;
      // The same length held as an address, 150 frames higher: 1000 blocks give 1150.
      EXPECT_EQ(entry.lengthAddress.ToFrames(), want.length + 150) << i;
      EXPECT_EQ(entry.pregap.ToFrames(), want.pregap) << i;
      EXPECT_EQ(entry.postgap.ToFrames(), 0) << i;
      // Goes on from the entry's own start, which includes the gap: 1150 + 2000 = 3150.
      written = entry.start.ToFrames() + entry.length.ToFrames();
    }
    devlib::Msf total;
    layout.GetTotalLength(total);
    EXPECT_EQ(total.ToFrames(), c.total);
    // No gap follows the last track, so the total is simply its end.
    EXPECT_EQ(total.ToFrames(), written);
    EXPECT_TRUE(layout.TestKonsistenz());
    EXPECT_EQ(Dumps().size(), 1u);
  }
}

TEST_F(DeviceLayoutTest, TheTableIsPostedAsOneDebugReport) {
  devlib::CwLayout layout;
  ASSERT_TRUE(BuildCwLayout(handle.get(), &SessionOf({{kAudio, 1000}, {kAudio, 2000}}), layout));
  const std::vector<std::string> dumps = Dumps();
  ASSERT_EQ(dumps.size(), 1u);
  // Rows count from 00 rather than by track number. Start is index 1 less 150, so 0 prints as
  // -0150 and 1150 as 01000; End is that start plus the length, 850 and 3000.
  EXPECT_EQ(dumps[0],
            "TOC\nTrack\tStart\tEnd\tLength\tPregap\tPostgap\n"
            "00\t-0150\t00850\t01000\t00000\t00000\n"
            "01\t01000\t03000\t02000\t00150\t00000\n"
            "Length:3150\n");
  // The start fields as the writers read them: index 1 at blocks 0 and 1150.
  EXPECT_EQ(layout.Track(0).start, (devlib::Msf{0, 0, 0}));
  // 15 * 75 + 25 = 1150 frames.
  EXPECT_EQ(layout.Track(1).start, (devlib::Msf{0, 15, 25}));
  EXPECT_EQ(layout.Track(1).pregap, (devlib::Msf{0, 2, 0}));

  // With code 59 filtered, and further down with no message source at all, the build must still
  // succeed and merely post nothing.
  source->filtered.insert(59);
  devlib::CwLayout again;
  ASSERT_TRUE(BuildCwLayout(handle.get(), &SessionOf({{kAudio, 1000}}), again));
  EXPECT_TRUE(source->Take().empty());
  handle->messageSource = nullptr;
  devlib::CwLayout silent;
  EXPECT_TRUE(BuildCwLayout(handle.get(), &SessionOf({{kAudio, 1000}}), silent));
}

TEST_F(DeviceLayoutTest, NinetyNineTracksFillTheLayout) {
  std::vector<TrackShape> tracks(99, {kAudio, 300});
  devlib::CwLayout layout;
  ASSERT_TRUE(BuildCwLayout(handle.get(), &SessionOf(tracks), layout));
  EXPECT_EQ(layout.trackCount, 99);
  EXPECT_EQ(layout.Track(98).number, 99);
  // Each of the 98 tracks before it takes 300 blocks and is followed by a gap of 150, which puts
  // this one at 44100.
  EXPECT_EQ(layout.Track(98).start.ToFrames(), 98 * 450);
  // The lead-out entry is no track's.
  EXPECT_EQ(layout.Track(99).number, 0);
  const std::string dump = Dumps().at(0);
  EXPECT_NE(dump.find("\n98\t"), std::string::npos);
  // Ninety-nine tracks have 98 gaps between them: 29700 + 14700 = 44400.
  EXPECT_TRUE(dump.ends_with("Length:" + std::to_string(99 * 300 + 98 * 150) + "\n"));
}

TEST_F(DeviceLayoutTest, SessionsNoLayoutHoldsFail) {
  const struct {
    const char* name;
    std::vector<TrackShape> tracks;
  } cases[] = {
      {"no track", {}},
      {"a hundred tracks", std::vector<TrackShape>(100, {kAudio, 300})},
      {"a track of negative length", {{kAudio, 300}, {kAudio, -1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devlib::CwLayout layout;
    EXPECT_FALSE(BuildCwLayout(handle.get(), &SessionOf(c.tracks), layout));
    // Emptied per case, so that the single location report counted here belongs to this failure.
    const std::vector<Posted> posted = source->Take();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_TRUE(drivers_test::IsLocation(posted[0]));
  }
  devlib::CwLayout layout;
  EXPECT_FALSE(BuildCwLayout(handle.get(), nullptr, layout));
}

}  // namespace
}  // namespace drivers
