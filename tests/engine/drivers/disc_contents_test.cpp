// The disc contents and mode page objects, and the disc contents read from
// each kind of disc in the emulated recorder.
#include "engine/drivers/disc_contents.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/drivers/mode_page.h"
#include "tests/engine/drivers/drivers_test_support.h"
#include "tests/engine/drivers/emulated_disc_bench.h"

namespace drivers {
namespace {

using devlib_test::Bytes;
using devlib_test::InquiryData;
using devlib_test::ScsiAnswer;
using disc_test::DiscWith;
using disc_test::kAudio;
using disc_test::kData;
using disc_test::kFreeBlocks;
using disc_test::LastSession;
using zelk::Operation;
using zelk::Phase;
using Message = std::tuple<Operation, Phase, int32_t>;

// Fills with consecutive values so that a shifted or mixed-up byte shows: with first 0x10, index 2
// holds 0x12, the value the clone test looks for.
ByteBlock Filled(size_t size, uint8_t first) {
  ByteBlock block(size);
  for (size_t i = 0; i < size; ++i)
    block[i] = static_cast<uint8_t>(first + i);
  return block;
}

zelk::Ref<MmcDiscContents> ContentsOf(DiscContentsParts parts) {
  return zelk::adopt(new MmcDiscContents(std::move(parts)));
}

TEST(DiscContentsObject, CountsReferencesTheWayTheDiscModelExpects) {
  zelk::Ref<MmcDiscContents> contents = ContentsOf({});
  // AddRef answers the count from before the call, 1 and then 2, while Release answers the count
  // that is left, 2 and then 1. The mode page object below differs.
  EXPECT_EQ(contents->AddRef(), 1);
  EXPECT_EQ(contents->AddRef(), 2);
  EXPECT_EQ(contents->Release(), 2);
  EXPECT_EQ(contents->Release(), 1);

  zelk::Ref<zelk::IDiscContents> face;
  EXPECT_TRUE(contents->QueryInterface(zelk::kIdDiscContents, face.put_void()));
  EXPECT_EQ(face.get(), static_cast<zelk::IDiscContents*>(contents.get()));
  EXPECT_TRUE(contents->QueryInterface(zelk::kIdMain, face.put_void()));
  // A refused interface must also null the pointer, which still held the contents from the query
  // before.
  EXPECT_FALSE(contents->QueryInterface(zelk::kIdModePage, face.put_void()));
  EXPECT_EQ(face.get(), nullptr);
}

TEST(DiscContentsObject, CloneCopiesEveryPartByteForByte) {
  DiscContentsParts parts;
  // The sizes fit the counts: 4 + 11 bytes for one PMA entry, 4 + 8 * 3 for the TOC, 34 per track
  // record without a header, 4 + 11 * 2 for the full TOC. The session information stays unset, so
  // the copy must keep a missing part missing.
  parts.discInformation = Filled(35, 0x10);
  parts.pmaCount = 1;
  parts.pma = Filled(15, 0x20);
  parts.tocCount = 3;
  parts.toc = Filled(4 + 8 * 3, 0x30);
  parts.trackInfoCount = 4;
  parts.trackInfo = Filled(34 * 4, 0x40);
  parts.freeBlocks = 4711;
  parts.fullTocCount = 2;
  parts.fullToc = Filled(26, 0x50);
  zelk::Ref<MmcDiscContents> original = ContentsOf(parts);
  zelk::Ref<zelk::IDiscContents> copy = zelk::adopt(original->Clone());
  ASSERT_TRUE(copy);
  // The copy has a single reference of its own; the Release below gives back the one this check
  // adds.
  EXPECT_EQ(copy->AddRef(), 1);
  copy->Release();

  const DiscContentsParts& copied = static_cast<MmcDiscContents*>(copy.get())->parts();
  EXPECT_EQ(copied.discInformation, parts.discInformation);
  EXPECT_FALSE(copied.sessionInfo);
  EXPECT_EQ(copied.pma, parts.pma);
  EXPECT_EQ(copied.toc, parts.toc);
  EXPECT_EQ(copied.trackInfo, parts.trackInfo);
  EXPECT_EQ(copied.fullToc, parts.fullToc);
  EXPECT_EQ(copy->GetSessionInfo(), nullptr);
  EXPECT_EQ(copy->GetPmaCount(), 1);
  EXPECT_EQ(copy->GetTocCount(), 3);
  EXPECT_EQ(copy->GetTrackInfoCount(), 4);
  EXPECT_EQ(copy->GetFreeBlocks(), 4711);
  EXPECT_EQ(copy->GetFullTocCount(), 2);

  // The copy stands alone: editing the original in place leaves it as read.
  original->GetDiscInformation()[2] = 0xFF;
  EXPECT_NE(copy->GetDiscInformation(), original->GetDiscInformation());
  EXPECT_EQ(copy->GetDiscInformation()[2], 0x12);
}

TEST(DiscContentsObject, AllocPartMakesOnlyMissingParts) {
  zelk::Ref<MmcDiscContents> contents = ContentsOf({});
  ASSERT_TRUE(contents->AllocPart(zelk::kPartSessionInfo, 0));
  ASSERT_NE(contents->GetSessionInfo(), nullptr);
  // The count of 0 does not matter here: the session information is one block of 12 bytes.
  EXPECT_EQ(contents->parts().sessionInfo->size(), 12u);
  EXPECT_FALSE(contents->AllocPart(zelk::kPartSessionInfo, 0));
  EXPECT_FALSE(contents->AllocPart(6, 1));
  EXPECT_FALSE(contents->AllocPart(-1, 1));
  // A negative count is refused and must leave the part missing, since the TOC is allocated with
  // two entries further down.
  EXPECT_FALSE(contents->AllocPart(zelk::kPartToc, -1));

  // The sizes follow the layouts: TOC 4 + 2 * 8 = 20, track information 3 * 34 = 102 with no
  // header, full TOC 4 + 5 * 11 = 59. A PMA without entries still has its 4 header bytes.
  const struct {
    int32_t kind;
    int32_t count;
    size_t bytes;
  } cases[] = {
      {zelk::kPartDiscInformation, 0, 35}, {zelk::kPartPma, 0, 4},
      {zelk::kPartToc, 2, 4 + 16},         {zelk::kPartTrackInfo, 3, 102},
      {zelk::kPartFullToc, 5, 4 + 55},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_TRUE(contents->AllocPart(c.kind, c.count));
    EXPECT_FALSE(contents->AllocPart(c.kind, c.count));
  }
  const DiscContentsParts& parts = contents->parts();
  EXPECT_EQ(parts.discInformation->size(), 35u);
  EXPECT_EQ(parts.pma->size(), 4u);
  EXPECT_EQ(parts.pmaCount, 0);
  EXPECT_EQ(parts.toc->size(), 20u);
  EXPECT_EQ(parts.tocCount, 2);
  EXPECT_EQ(parts.trackInfo->size(), 102u);
  EXPECT_EQ(parts.trackInfoCount, 3);
  EXPECT_EQ(parts.fullToc->size(), 59u);
  EXPECT_EQ(parts.fullTocCount, 5);
}

TEST(ModePageObject, HoldsThePageAndCountsReferences) {
  zelk::Ref<zelk::IModePage> page = MakeModePage(52, 5, -1);
  ASSERT_TRUE(page);
  // Both calls answer the count after the change here, unlike those of the disc contents.
  EXPECT_EQ(page->AddRef(), 2);
  EXPECT_EQ(page->Release(), 1);
  EXPECT_EQ(page->GetLength(), 52u);
  EXPECT_EQ(page->GetPageCode(), 5);
  EXPECT_EQ(page->GetSubpageCode(), -1);
  // Index 51 is the last byte of the 52, reached through the pointer GetData hands out for
  // writing.
  page->GetData()[51] = 0x96;
  EXPECT_EQ(page->GetData()[51], 0x96);
  zelk::Ref<zelk::IModePage> face = page.query<zelk::IModePage>(zelk::kIdModePage);
  EXPECT_EQ(face.get(), page.get());
  EXPECT_FALSE(page.query<zelk::IModePage>(zelk::kIdDiscContents));
}

// What ReadMmcDiscContents makes of each kind of disc in the emulated unit.
class DiscContentsOnEmulator : public disc_test::EmulatedDiscBench {
 protected:
  // The reader hands over a reference that adopt takes on; null, when no disc is detected, becomes
  // an empty one.
  zelk::Ref<zelk::IDiscContents> Read() { return zelk::adopt(ReadMmcDiscContents(handle_.get())); }

  // Detecting, then the tray locked and unlocked around the reads.
  static std::vector<Message> Detected(Phase phase) {
    // Just the phase of the closing Attach report varies. A read that fails part-way still ends
    // with code 7, under Phase::Failed; code 8 is told when no disc was detected.
    return {{Operation::Attach, Phase::Begin, 6},   {Operation::LockTray, Phase::Begin, 13},
            {Operation::LockTray, Phase::Done, 15}, {Operation::LockTray, Phase::Begin, 14},
            {Operation::LockTray, Phase::Done, 16}, {Operation::Attach, phase, 7}};
  }

  // Every track record names the TOC entry it stands beside; the lead-out's
  // stays zero, and the last is what the unit says of the invisible track.
  void ExpectTrackRecords(zelk::IDiscContents* contents) {
    const int32_t entries = contents->GetTocCount();
    // The TOC count includes the lead-out, and one more record follows for the invisible track:
    // three tracks give 4 entries and 5 records.
    ASSERT_EQ(contents->GetTrackInfoCount(), entries + 1);
    const uint8_t* toc = contents->GetToc();
    const uint8_t* records = contents->GetTrackInfo();
    for (int32_t i = 0; i < entries; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      // Entries are 8 bytes behind a 4-byte header, records 34 bytes without one: for i = 1 they
      // start at 12 and at 34.
      const uint8_t* entry = toc + 4 + 8 * i;
      const uint8_t* record = records + 34 * i;
      if (entry[2] == 0xAA) {
        EXPECT_EQ(Bytes(record, record + 34), Bytes(34, 0));
        continue;
      }
      // Byte 2 is the track number in both layouts; the start address is at byte 4 of the entry
      // and byte 8 of the record.
      EXPECT_EQ(record[2], entry[2]);
      EXPECT_EQ(devlib::GetBE32(record + 8), devlib::GetBE32(entry + 4));
    }
    uint8_t invisible[kTrackInformationBytes];
    // This sends a command of its own, so a test that compares Commands() has to do so before
    // calling here. The result is not checked: a refused read leaves the buffer zeroed, and the
    // stored record must then be zero too.
    ReadTrackInformation(handle_.get(), kInvisibleTrack, TrackAddressType::kTrackNumber, invisible);
    EXPECT_EQ(Bytes(records + 34 * entries, records + 34 * (entries + 1)),
              Bytes(invisible, invisible + 34));
  }
};

TEST_F(DiscContentsOnEmulator, BlankDiscHoldsDiscInformationPmaAndFreeBlocks) {
  const emu::Medium blank = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  Start(&blank);
  zelk::Ref<zelk::IDiscContents> contents = Read();
  ASSERT_TRUE(contents);
  // The PMA header announces nothing beyond itself, so the second READ TOC asks for the same 4
  // bytes. A blank disc stops there: no TOC, session or track command is sent before the unlock.
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "00 00 00 00 00 00 none 0",
                            "1E 00 00 00 01 00 none 0",
                            "51 00 00 00 00 00 00 00 23 00 in 35",
                            "43 00 03 00 00 00 00 00 04 00 in 4",
                            "43 00 03 00 00 00 00 00 04 00 in 4",
                            "1E 00 00 00 00 00 none 0",
                        }));
  EXPECT_EQ(Coded(), Detected(Phase::Done));
  ASSERT_NE(contents->GetDiscInformation(), nullptr);
  // The low two bits of byte 2 give the disc status: 0 blank, 1 appendable, 2 complete.
  EXPECT_EQ(contents->GetDiscInformation()[2] & 0x03, 0);
  ASSERT_NE(contents->GetPma(), nullptr);
  // The PMA is there with no entries, which is not the same as the TOC below, whose pointer is
  // null.
  EXPECT_EQ(contents->GetPmaCount(), 0);
  EXPECT_EQ(contents->GetSessionInfo(), nullptr);
  EXPECT_EQ(contents->GetToc(), nullptr);
  EXPECT_EQ(contents->GetTocCount(), 0);
  EXPECT_EQ(contents->GetTrackInfo(), nullptr);
  EXPECT_EQ(contents->GetTrackInfoCount(), 0);
  EXPECT_EQ(contents->GetFullToc(), nullptr);
  EXPECT_EQ(contents->GetFreeBlocks(), static_cast<int32_t>(kFreeBlocks));
  EXPECT_EQ(handle_->lockCount, 0);
}

TEST_F(DiscContentsOnEmulator, EveryRecorderDescriptorReadsTheContentsTheSameWay) {
  const emu::Medium blank = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  Start(&blank);
  for (const DriverDescriptor* descriptor :
       {&kCwDriver, &kCw2Driver, &kMmcCwDriver, &kMmcCw2Driver}) {
    SCOPED_TRACE(DescriptorShortName(*descriptor));
    ASSERT_NE(descriptor->ReadDiscContents, nullptr);
    zelk::Ref<zelk::IDiscContents> contents =
        zelk::adopt(descriptor->ReadDiscContents(handle_.get()));
    ASSERT_TRUE(contents);
    EXPECT_NE(contents->GetDiscInformation(), nullptr);
    EXPECT_EQ(Coded(), Detected(Phase::Done));
  }
  EXPECT_EQ(kDefaultDriver.ReadDiscContents, nullptr);
}

TEST_F(DiscContentsOnEmulator, WithoutADiscThereAreNoContentsAndTheTrayIsLeftAlone) {
  Start(nullptr);
  EXPECT_FALSE(Read());
  EXPECT_EQ(Coded(), (std::vector<Message>{{Operation::Attach, Phase::Begin, 6},
                                           {Operation::Attach, Phase::Failed, 8}}));
  EXPECT_EQ(Commands(), std::vector<std::string>{"00 00 00 00 00 00 none 0"});
}

// A unit that is still spinning its disc up is given its time before the
// disc is declared missing, within a bound; one without a disc, or one that
// no longer answers, is not waited for. A unit still becoming ready at the
// end of the wait is told as not detected yet (progress), not as without a
// disc (failed), so that the client asks again instead of opening the tray.
// The client hears the unit's own reason.
struct ReadinessCase {
  const char* what;
  bool disc;
  const char* fault;
  bool read;
  // Bounds on the time that passes on clock_ during the read; 0 and 0 demand that no waiting takes
  // place.
  uint64_t minMs, maxMs;
  // Text looked for in the code 59 reports; null when none is looked for.
  const char* reason;
  std::optional<Phase> notDetected;  // the phase of "CD not detected", if told
};

class DiscContentsReadiness : public DiscContentsOnEmulator,
                              public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(DiscContentsReadiness, BecomingReadyIsWaitedForWithinABound) {
  const ReadinessCase& c = GetParam();
  const emu::Medium blank = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  Start(c.disc ? &blank : nullptr, {c.fault});
  const uint64_t before = clock_.NowMs();
  EXPECT_EQ(static_cast<bool>(Read()), c.read);
  EXPECT_GE(clock_.NowMs() - before, c.minMs);
  EXPECT_LE(clock_.NowMs() - before, c.maxMs);
  bool told = false;
  std::vector<Phase> notDetected;
  for (const drivers_test::Posted& p : source_->Take()) {
    // With a null reason the search is skipped and told stays false, which is what the check below
    // wants for such a case.
    told = told || (c.reason && p.code == 59 && p.message.find(c.reason) != std::string::npos);
    // Code 8 tells that no CD was detected. The phases are collected rather than flagged, so that
    // telling it twice fails the comparison too.
    if (p.op == Operation::Attach && p.code == 8)
      notDetected.push_back(p.phase);
  }
  EXPECT_EQ(told, c.reason != nullptr);
  EXPECT_EQ(notDetected, c.notDetected ? std::vector<Phase>{*c.notDetected} : std::vector<Phase>{});
  EXPECT_EQ(handle_->lockCount, 0);
}

// Two rows fix the wait: 3000 ms is waited out and the read succeeds, while 600000 ms is given up
// after 20 to 21 s. The other two must not wait at all.
INSTANTIATE_TEST_SUITE_P(
    Units, DiscContentsReadiness,
    ::testing::Values(ReadinessCase{"ready after 3 s", true, "op 00 becoming_ready 3000", true,
                                    3000, 4000, nullptr, std::nullopt},
                      ReadinessCase{"never ready", true, "op 00 becoming_ready 600000", false,
                                    20000, 21000, "BECOMING READY", Phase::Progress},
                      ReadinessCase{"no disc", false, "op 00 no_medium", false, 0, 0,
                                    "MEDIUM NOT PRESENT", Phase::Failed},
                      ReadinessCase{"gone from the bus", true, "op 00 vanish", false, 0, 0, nullptr,
                                    Phase::Failed}),
    [](const ::testing::TestParamInfo<ReadinessCase>& info) {
      // gtest takes letters, digits and underscores in these names, so "ready after 3 s" becomes
      // ready_after_3_s. The cast keeps isalnum away from negative values, for which it is
      // undefined.
      std::string name;
      for (const char c : std::string_view(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// The second read of a format asks for the length its header announced: 4 + 3 * 11 = 37 for the
// PMA, 4 + 4 * 8 = 36 for the TOC, 4 + 6 * 11 = 70 for the full TOC. Then each TOC entry is asked
// for twice, by address (52 00) and by number (52 01), and number FF, the invisible track, comes
// last.
TEST_F(DiscContentsOnEmulator, OneAudioSessionCommandByCommand) {
  const emu::Medium disc = DiscWith({{kAudio, kAudio, kAudio}}, LastSession::kFinalized);
  Start(&disc);
  zelk::Ref<zelk::IDiscContents> contents = Read();
  ASSERT_TRUE(contents);
  // Tracks of 1000 blocks and two run-out blocks, each after a two-second
  // pregap: 1 at 0, 2 at 1152 (0x480), 3 at 2304 (0x900), the lead-out at
  // 3306 (0xCEA).
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "00 00 00 00 00 00 none 0",
                            "1E 00 00 00 01 00 none 0",
                            "51 00 00 00 00 00 00 00 23 00 in 35",
                            "43 00 03 00 00 00 00 00 04 00 in 4",
                            "43 00 03 00 00 00 00 00 25 00 in 37",
                            "43 00 00 00 00 00 00 00 04 00 in 4",
                            "43 00 00 00 00 00 00 00 24 00 in 36",
                            "43 00 01 00 00 00 00 00 0C 00 in 12",
                            "43 00 02 00 00 00 00 00 04 00 in 4",
                            "43 00 02 00 00 00 00 00 46 00 in 70",
                            "52 00 00 00 00 00 00 00 22 00 in 34",
                            "52 01 00 00 00 01 00 00 22 00 in 34",
                            "52 00 00 00 04 80 00 00 22 00 in 34",
                            "52 01 00 00 00 02 00 00 22 00 in 34",
                            "52 00 00 00 09 00 00 00 22 00 in 34",
                            "52 01 00 00 00 03 00 00 22 00 in 34",
                            "52 00 00 00 0C EA 00 00 22 00 in 34",
                            "52 01 00 00 00 AA 00 00 22 00 in 34",
                            "52 01 00 00 00 FF 00 00 22 00 in 34",
                            "1E 00 00 00 00 00 none 0",
                        }));
  // The lead-out's two reads fail as on any drive; that is no failed read.
  EXPECT_EQ(Coded(), Detected(Phase::Done));
  EXPECT_EQ(contents->GetDiscInformation()[2] & 0x03, 2);
  EXPECT_EQ(contents->GetPmaCount(), 3);
  EXPECT_EQ(contents->GetTocCount(), 4);
  EXPECT_EQ(contents->GetFullTocCount(), 6);
  ASSERT_NE(contents->GetSessionInfo(), nullptr);
  // Byte 3 is the number of the last complete session.
  EXPECT_EQ(contents->GetSessionInfo()[3], 1);
  ExpectTrackRecords(contents.get());
}

TEST_F(DiscContentsOnEmulator, EveryKindOfWrittenDisc) {
  const disc_test::TrackPlan shortAudio{emu::TrackMode::Audio, 0, 300};
  const struct {
    const char* name;
    emu::Medium disc;
    uint8_t status;
    int32_t tracks;
    int32_t lastCompleteSession;  // of the session information
    // A0, A1, A2 and the tracks of every session, and B0 and C0 in the first one unless the disc
    // was finalized with that session alone: (3 + 2 + 2) + (3 + 1) = 11 for audio plus data, 3 +
    // 99 = 102 for the 99 tracks.
    int32_t fullTocEntries;
  } cases[] = {
      {"audio plus data", DiscWith({{kAudio, kAudio}, {kData}}, LastSession::kFinalized), 2, 3, 2,
       11},
      {"appendable", DiscWith({{kAudio, kAudio}}, LastSession::kClosed), 1, 2, 1, 7},
      // The second session is still open: the first is the last complete one.
      {"open session", DiscWith({{kAudio}, {kAudio}}, LastSession::kOpen), 1, 2, 1, 10},
      {"99 tracks",
       DiscWith({std::vector<disc_test::TrackPlan>(99, shortAudio)}, LastSession::kFinalized), 2,
       99, 1, 102},
  };
  Start(&cases[0].disc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unit_->medium() = c.disc;
    zelk::Ref<zelk::IDiscContents> contents = Read();
    ASSERT_TRUE(contents);
    EXPECT_EQ(Coded(), Detected(Phase::Done));
    EXPECT_EQ(contents->GetDiscInformation()[2] & 0x03, c.status);
    EXPECT_EQ(contents->GetPmaCount(), c.tracks);
    EXPECT_EQ(contents->GetTocCount(), c.tracks + 1);
    EXPECT_EQ(contents->GetSessionInfo()[3], c.lastCompleteSession);
    EXPECT_EQ(contents->GetFullTocCount(), c.fullTocEntries);
    EXPECT_EQ(contents->GetFreeBlocks(), static_cast<int32_t>(kFreeBlocks));
    ExpectTrackRecords(contents.get());
    // The invisible track's record lies behind those of the tracks and the lead-out: with 2 tracks
    // at 34 * 3 = 102.
    const uint8_t* invisible = contents->GetTrackInfo() + 34 * (c.tracks + 1);
    if (c.status == 1) {
      // Where the next track goes, blank.
      EXPECT_EQ(invisible[2], c.tracks + 1);
      EXPECT_TRUE(invisible[6] & 0x40);
      EXPECT_EQ(devlib::GetBE32(invisible + 12), static_cast<uint32_t>(*c.disc.nextWritable()));
    }
  }
}

TEST_F(DiscContentsOnEmulator, AFailedFullTocLeavesTheOtherParts) {
  // PMA and TOC take two READ TOC each and the session information one: the
  // sixth is the header of the full TOC.
  const emu::Medium disc = DiscWith({{kAudio, kAudio}}, LastSession::kFinalized);
  Start(&disc, {"op 43 #6 check 5/24/00"});
  zelk::Ref<zelk::IDiscContents> contents = Read();
  ASSERT_TRUE(contents);
  // One failed part turns the closing report to Failed, yet the contents are still handed out.
  EXPECT_EQ(Coded(), Detected(Phase::Failed));
  EXPECT_EQ(contents->GetFullToc(), nullptr);
  EXPECT_EQ(contents->GetFullTocCount(), 0);
  EXPECT_NE(contents->GetSessionInfo(), nullptr);
  EXPECT_EQ(contents->GetTocCount(), 3);
  ExpectTrackRecords(contents.get());
}

// A failed disc information or PMA read leaves no track records. The third READ TOC is the TOC's
// header: without it there are no entries and one record remains, the invisible track's. The fifth
// is the session information: by then the TOC is held, and its two tracks, the lead-out and the
// invisible track give 4.
TEST_F(DiscContentsOnEmulator, FailedEarlyReadsStopTheLaterOnes) {
  const struct {
    const char* fault;
    bool discInformation;
    bool pma;
    bool toc;
    bool sessionInfo;
    int32_t trackRecords;
  } cases[] = {
      {"op 51 check 2/04/07", false, false, false, false, 0},
      {"op 43 #1 check 5/24/00", true, false, false, false, 0},
      {"op 43 #3 check 5/24/00", true, true, false, false, 1},
      {"op 43 #5 check 5/24/00", true, true, true, false, 4},
  };
  const emu::Medium disc = DiscWith({{kAudio, kAudio}}, LastSession::kFinalized);
  Start(&disc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    std::string error;
    const auto rule = emu::ParseFaultRule(c.fault, &error);
    ASSERT_TRUE(rule) << error;
    // A fresh script, so that occurrences count from this read on.
    unit_->faults() = emu::FaultScript{};
    unit_->faults().Add(*rule);
    zelk::Ref<zelk::IDiscContents> contents = Read();
    ASSERT_TRUE(contents);
    EXPECT_EQ(Coded(), Detected(Phase::Failed));
    EXPECT_EQ(contents->GetDiscInformation() != nullptr, c.discInformation);
    EXPECT_EQ(contents->GetPma() != nullptr, c.pma);
    EXPECT_EQ(contents->GetToc() != nullptr, c.toc);
    EXPECT_EQ(contents->GetSessionInfo() != nullptr, c.sessionInfo);
    // The full TOC comes after each of the failing commands, so it is missing in all rows.
    EXPECT_EQ(contents->GetFullToc(), nullptr);
    EXPECT_EQ(contents->GetTrackInfoCount(), c.trackRecords);
    // The free block count is expected even in the first row, where the disc information itself
    // could not be read.
    EXPECT_EQ(contents->GetFreeBlocks(), static_cast<int32_t>(kFreeBlocks));
  }
}

// Answers the emulated unit would never give, through the scripted layer.
class DiscContentsOnScriptedUnit : public drivers_test::DriverBench {
 protected:
  void SetUp() override {
    MakeHandle<devlib::ScsiDevice>(InquiryData(5, "ACME", "WRITER"), &descriptor_);
  }
  drivers::DriverDescriptor descriptor_ = disc_test::TestDescriptor();
};

TEST_F(DiscContentsOnScriptedUnit, TrackRecordsComeOnlyFromAnswersNamingTheirEntry) {
  Bytes discInformation(35, 0);
  discInformation[2] = 0x0E;  // complete
  // A length of 0x1A is 26, and with its own 2 bytes 28: the header and three entries, at 0,
  // 0x1000 and, for the lead-out, 0x2000.
  Bytes toc = devlib_test::Hex(
      "00 1A 01 02 "
      "00 10 01 00 00 00 00 00 "
      "00 10 02 00 00 00 10 00 "
      "00 10 AA 00 00 00 20 00");
  // Sets just the track number in byte 2 and the start in bytes 8 to 11, the two fields an answer
  // is matched by.
  auto record = [](uint8_t track, uint32_t start) {
    Bytes r(34, 0);
    r[2] = track;
    devlib::PutBE32(&r[8], start);
    return r;
  };
  // Answers are used up in the order of the commands, so a change in the reader's order needs the
  // same change here. The TOC is scripted twice because its header is read first.
  fake_.Push(ScsiAnswer::Ok());  // TEST UNIT READY
  fake_.Push(ScsiAnswer::Ok());  // lock
  fake_.Push(ScsiAnswer::Ok(discInformation));
  fake_.Push(ScsiAnswer::Ok(devlib_test::Hex("00 02 00 00")));
  fake_.Push(ScsiAnswer::Ok(devlib_test::Hex("00 02 00 00")));
  fake_.Push(ScsiAnswer::Ok(toc));
  fake_.Push(ScsiAnswer::Ok(toc));
  fake_.Push(ScsiAnswer::Ok(devlib_test::Hex("00 0A 01 01 00 10 01 00 00 00 00 00")));
  fake_.Push(ScsiAnswer::Ok(devlib_test::Hex("00 02 01 01")));
  fake_.Push(ScsiAnswer::Ok(devlib_test::Hex("00 02 01 01")));
  // Track 1: the answer by number names another start, the one by address
  // fits. Track 2: both fit, the one by number is taken. The lead-out: an
  // answer by address that names track 2 is not the lead-out's.
  const Bytes byNumberFor2 = [&] {
    Bytes r = record(2, 0x1000);
    // Both answers for track 2 fit, and this byte alone tells them apart.
    r[20] = 0x22;
    return r;
  }();
  // From here the answers come in pairs, by address and then by number, one pair per TOC entry.
  fake_.Push(ScsiAnswer::Ok(record(1, 0)));
  fake_.Push(ScsiAnswer::Ok(record(1, 0x77)));
  fake_.Push(ScsiAnswer::Ok(record(2, 0x1000)));
  fake_.Push(ScsiAnswer::Ok(byNumberFor2));
  fake_.Push(ScsiAnswer::Ok(record(2, 0x2000)));
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0x00));
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0x00));  // the invisible track
  fake_.Push(ScsiAnswer::Ok());                  // unlock
  zelk::Ref<zelk::IDiscContents> contents = zelk::adopt(ReadMmcDiscContents(handle.get()));
  ASSERT_TRUE(contents);
  EXPECT_EQ(fake_.unscripted(), 0);
  ASSERT_EQ(contents->GetTrackInfoCount(), 4);
  const uint8_t* records = contents->GetTrackInfo();
  EXPECT_EQ(Bytes(records, records + 34), record(1, 0));
  EXPECT_EQ(Bytes(records + 34, records + 68), byNumberFor2);
  // Bytes 68 to 135 are the lead-out's record and the invisible track's, zero since neither got a
  // usable answer.
  EXPECT_EQ(Bytes(records + 68, records + 136), Bytes(68, 0));
}

TEST_F(DiscContentsOnScriptedUnit, CountsStayWithinTheBytesThatArrived) {
  Bytes discInformation(35, 0);
  discInformation[2] = 0x0E;
  // A TOC header that announces the largest length, and a whole answer
  // that repeats it: only the 804 bytes asked for count.
  const Bytes announcing = devlib_test::Hex("FF FF 01 63");
  Bytes wholeToc(804, 0);
  devlib::PutBE16(wholeToc.data(), 0xFFFF);
  // Numbers the 100 entries from 1 to 100, so not one of them is marked as the lead-out, 0xAA.
  for (size_t i = 4; i + 8 <= wholeToc.size(); i += 8)
    wholeToc[i + 2] = static_cast<uint8_t>((i - 4) / 8 + 1);
  // Answers go by opcode rather than by order, since 100 entries mean 200 track reads plus that of
  // the invisible track.
  fake_.SetResponder([&](const devlib_test::RecordedCommand& command) {
    switch (command.cdb[0]) {
      case 0x51:
        return ScsiAnswer::Ok(discInformation);
      case 0x43:
        // Format 0 asked for more than its header gets the whole TOC; the PMA and the full TOC
        // keep announcing the largest length.
        if (command.cdb[2] == 0 && command.length > 4)
          return ScsiAnswer::Ok(wholeToc);
        return ScsiAnswer::Ok(announcing);
      case 0x52:
        return ScsiAnswer::Check(5, 0x24, 0x00);
      default:
        return ScsiAnswer::Ok();
    }
  });
  zelk::Ref<zelk::IDiscContents> contents = zelk::adopt(ReadMmcDiscContents(handle.get()));
  ASSERT_TRUE(contents);
  EXPECT_EQ(contents->GetTocCount(), 100);
  EXPECT_EQ(contents->GetTrackInfoCount(), 101);
  // Formats without a cap take what the 16-bit allocation length allows.
  EXPECT_EQ(contents->GetPmaCount(), (0xFFFF - 4) / 11);
  EXPECT_EQ(contents->GetFullTocCount(), (0xFFFF - 4) / 11);
  const DiscContentsParts& parts = static_cast<MmcDiscContents*>(contents.get())->parts();
  EXPECT_EQ(parts.toc->size(), 804u);
  EXPECT_EQ(parts.pma->size(), 0xFFFFu);
  EXPECT_EQ(parts.trackInfo->size(), 34u * 101);
}

}  // namespace
}  // namespace drivers
