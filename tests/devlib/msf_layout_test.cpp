/*
 * Checks the conversions between frame counts, minute/second/frame addresses and LBAs, then the
 * track table that is built on them. At makes single addresses, and SessionOf lays tracks end to
 * end so that the later tests start from a consistent layout. Those tests take the total length,
 * the disc type, the lookups, the consistency check and the copy from it, and bend single fields
 * where a failure is wanted. Each test builds its own layouts, so their order does not matter.
 */
#include "engine/devlib/cw_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace devlib {
namespace {

Msf At(int m, int s, int f) {
  Msf msf;
  msf.Set(m, s, f);
  return msf;
}

TEST(Msf, FrameCountsAndAddresses) {
  struct Case {
    long frames;
    Msf msf;
  };
  // The rows sit on the carries: 75 frames make a second and 60 seconds a minute, so 4499 is
  // 0:59:74 and 4500 is 1:0:0. LBA 0 lies 150 frames in, at 0:2:0, which makes the rows below 150
  // negative LBAs.
  const std::vector<Case> cases{
      {0, At(0, 0, 0)},           {74, At(0, 0, 74)},     {75, At(0, 1, 0)},
      {150, At(0, 2, 0)},         {4499, At(0, 59, 74)},  {4500, At(1, 0, 0)},
      {3150, At(0, 42, 0)},       {333000, At(74, 0, 0)}, {359849, At(79, 57, 74)},
      {1147499, At(254, 59, 74)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Msf::OfFrames(c.frames), c.msf) << c.frames;
    EXPECT_EQ(c.msf.ToFrames(), c.frames);
    EXPECT_EQ(c.msf.ToLba(), c.frames - 150);
    EXPECT_EQ(Msf::OfLba(c.frames - 150), c.msf);
  }
  EXPECT_EQ(Msf::OfLba(0), At(0, 2, 0));
  EXPECT_EQ(Msf::OfLba(-150), At(0, 0, 0));
  EXPECT_EQ(At(0, 2, 0).ToLba(), 0);

  Msf copy;
  copy.Assign(At(12, 34, 56));
  EXPECT_EQ(copy, At(12, 34, 56));
}

TEST(CwLayout, FreshLayoutAndEntries) {
  const CwLayout layout;
  EXPECT_EQ(layout.trackCount, 0);
  EXPECT_EQ(layout.discType, 0);
  EXPECT_EQ(layout.sessionCount, 1);
  for (const CwTrackEntry& entry : layout.tracks) {
    EXPECT_EQ(entry.number, 0);
    EXPECT_EQ(entry.mode, 0);
    EXPECT_EQ(entry.start, At(0, 2, 0));
    EXPECT_EQ(entry.length, Msf{});
    EXPECT_EQ(entry.pregap, Msf{});
    EXPECT_EQ(entry.session, 1);
    EXPECT_STREQ(entry.name.data(), "Track00");
    EXPECT_STREQ(entry.text.data(), "");
  }
  // Starts from a nonzero value so that a call that left the argument untouched for an empty
  // layout would show.
  Msf total = At(1, 1, 1);
  layout.GetTotalLength(total);
  EXPECT_EQ(total, Msf{});
  EXPECT_TRUE(layout.TestKonsistenz());
}

TEST(CwLayout, EntryConstructorKeepsBothReadingsOfTheLength) {
  const CwTrackEntry entry(7, kModeAudio, At(3, 0, 0), 4500, 150);
  EXPECT_EQ(entry.number, 7);
  EXPECT_EQ(entry.GetMode(), kModeAudio);
  EXPECT_EQ(entry.start, At(3, 0, 0));
  EXPECT_EQ(entry.length, At(1, 0, 0));
  // The same 4500 frames read as an LBA: 4500 + 150 = 4650 frames, or 1:2:0, against 1:0:0 as a
  // plain duration.
  EXPECT_EQ(entry.lengthAddress, At(1, 2, 0));
  EXPECT_EQ(entry.pregap, At(0, 2, 0));
  EXPECT_EQ(entry.postgap, Msf{});
  EXPECT_STREQ(entry.name.data(), "Track07");

  CwTrackEntry copy;
  copy.Copy(entry);
  EXPECT_EQ(copy.length, entry.length);
  EXPECT_EQ(copy.lengthAddress, entry.lengthAddress);
  EXPECT_STREQ(copy.name.data(), "Track07");
}

// A session laid out the way the driver adapter does it: the first track's
// index 1 at LBA 0 without a pregap of its own, every later one 150 frames
// after the previous track's end.
CwLayout SessionOf(const std::vector<long>& lengths, const std::vector<std::uint16_t>& modes) {
  CwLayout layout;
  // Runs along the session in frames. The pregap is added before the entry is made and the length
  // after it, so each entry starts at its index 1: lengths 1000 and 2000 give starts 0 and 1150.
  // Both lists need the same number of elements, as modes is read by the index of lengths.
  long start = 0;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const long pregap = i == 0 ? 0 : 150;
    start += pregap;
    layout.tracks[i] =
        CwTrackEntry(static_cast<int>(i) + 1, modes[i], Msf::OfFrames(start), lengths[i], pregap);
    start += lengths[i];
  }
  layout.trackCount = static_cast<std::int16_t>(lengths.size());
  return layout;
}

TEST(CwLayout, TotalLengthCountsThePregapsAfterTheFirstTrack) {
  Msf total;
  SessionOf({1000, 2000}, {kModeAudio, kModeAudio}).GetTotalLength(total);
  // 1000 + 150 + 2000 = 3150 frames, which is 42 seconds of 75.
  EXPECT_EQ(total.ToFrames(), 3150);
  EXPECT_EQ(total, At(0, 42, 0));

  // The same variable is used again, so the result must replace the 3150 and not add to it.
  SessionOf({1000}, {kModeAudio}).GetTotalLength(total);
  EXPECT_EQ(total.ToFrames(), 1000);
}

TEST(CwLayout, DiscTypesThreeAndFourTurnModeOneIntoModeTwo) {
  for (std::uint16_t type : {1, 2, 3, 4}) {
    CwLayout layout = SessionOf({300, 300, 300}, {kModeData1, kModeAudio, kModeData1});
    layout.tracks[3].mode = kModeData1;  // beyond the tracks in use: left alone
    layout.SetDiscType(type);
    const std::uint16_t data = type >= 3 ? kModeData2 : kModeData1;
    EXPECT_EQ(layout.discType, type);
    EXPECT_EQ(layout.tracks[0].mode, data) << type;
    EXPECT_EQ(layout.tracks[1].mode, kModeAudio) << type;
    EXPECT_EQ(layout.tracks[2].mode, data) << type;
    EXPECT_EQ(layout.tracks[3].mode, kModeData1) << type;
  }
}

TEST(CwLayout, LookupsOutsideTheTracksGiveTheLeadOut) {
  CwLayout layout = SessionOf({300, 400}, {kModeAudio, kModeAudio});
  EXPECT_EQ(&layout.Track(0), &layout.tracks[0]);
  EXPECT_EQ(&layout.Track(1), &layout.tracks[1]);
  for (int index : {-1, -1000, 2, 98, 99, 100, 32767}) {
    // Addresses are compared, not contents: the lookup has to return the table's own lead-out
    // entry.
    EXPECT_EQ(&layout.Track(index), &layout.tracks[kLeadOutEntry]) << index;
  }

  // A count that no layout may hold never walks off the table.
  for (std::int16_t count : {std::int16_t{150}, std::int16_t{-3}}) {
    layout.trackCount = count;
    EXPECT_LE(layout.TracksInUse(), kMaxTracks);
    EXPECT_GE(layout.TracksInUse(), 0);
    EXPECT_EQ(&layout.Track(120), &layout.tracks[kLeadOutEntry]);
    // These calls carry no expectation on their results; they only have to return with a count of
    // 150 or -3 in place.
    Msf total;
    layout.GetTotalLength(total);
    layout.SetDiscType(3);
    layout.TestKonsistenz();
  }
}

TEST(CwLayout, ConsistencyCheckComparesEachTrackEndWithTheNextPregap) {
  std::vector<std::string> lines;
  // The view is turned into a string of its own, so the lines stay readable after the call that
  // reported them.
  const LayoutTrace trace = [&lines](std::string_view line) { lines.emplace_back(line); };

  CwLayout layout = SessionOf({1000, 2000, 500}, {kModeAudio, kModeAudio, kModeAudio});
  EXPECT_TRUE(layout.TestKonsistenz(trace));
  // The trace gives LBAs, 150 below the frame counts. Track 1 ends at frame 1000, and track 2
  // starts at 1150 less its pregap of 150, so both show 850. Track 3 starts at 3300, less 150 is
  // 3150, shown as 3000.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "TestKonsistenz; ende Track(1): 850, start Track(2): 850",
                       "TestKonsistenz; ende Track(2): 3000, start Track(3): 3000",
                   }));

  struct Case {
    long shift;  // frames added to the third track's start
    bool consistent;
  };
  // A gap and an overlap of one frame both fail. The shift of 75 moves 0:44:0 to 0:45:0, which a
  // comparison of the frame fields alone would miss.
  for (const Case& c : std::vector<Case>{{0, true}, {1, false}, {-1, false}, {75, false}}) {
    CwLayout moved = layout;
    moved.tracks[2].start.FromFrames(moved.tracks[2].start.ToFrames() + c.shift);
    EXPECT_EQ(moved.TestKonsistenz(), c.consistent) << c.shift;
  }

  CwLayout shortPregap = layout;
  // The start stays at 1150, so the pregap now begins at 1001, one frame after track 1 ends.
  shortPregap.tracks[1].pregap.FromFrames(149);
  EXPECT_FALSE(shortPregap.TestKonsistenz());

  lines.clear();
  EXPECT_TRUE(SessionOf({1000}, {kModeAudio}).TestKonsistenz(trace));
  EXPECT_TRUE(lines.empty());
}

TEST(CwLayout, CopyTakesEveryEntry) {
  CwLayout source = SessionOf({1000, 2000}, {kModeAudio, kModeAudio});
  // This entry lies outside the two tracks in use, so a copy that stopped at trackCount would lose
  // it.
  source.tracks[kLeadOutEntry].start = At(0, 47, 0);
  source.discType = 1;
  source.text1[0] = 'X';
  CwLayout target;
  target.Copy(source);
  EXPECT_EQ(target.trackCount, 2);
  EXPECT_EQ(target.discType, 1);
  EXPECT_EQ(target.text1[0], 'X');
  EXPECT_EQ(target.tracks[1].start, source.tracks[1].start);
  EXPECT_EQ(target.tracks[kLeadOutEntry].start, At(0, 47, 0));
  EXPECT_TRUE(target.TestKonsistenz());
}

}  // namespace
}  // namespace devlib
