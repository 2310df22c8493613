// The MMC descriptors' page 05 entries and the mode page entries: command
// blocks and parameter lists against a scripted unit, byte for byte as
// written down by hand, and the page's meaning as the emulated recorder
// takes it through a whole track-at-once write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devlib/scsi_device.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/drv_mmc.h"
#include "engine/drivers/mmc_write_params.h"
#include "engine/drivers/mode_page.h"
#include "tests/devlib/atapi_test_support.h"
#include "tests/devlib/emulated_writer_bench.h"
#include "tests/engine/drivers/disc_model_fakes.h"
#include "tests/engine/drivers/drivers_test_support.h"
#include "zelk/write_settings.h"

namespace drivers {
namespace {

using devlib_test::Bytes;
using devlib_test::Hex;
using devlib_test::ScsiAnswer;
using model_fakes::FakeCD;
using model_fakes::FakeSession;
using model_fakes::FakeTrack;

// The two settings differ only in their third member, simulation, which the entries turn into the
// test write bit of page 05 (0x10 in byte 2).
constexpr zelk::WriteSettings kWrite{16777216, 4, 0, 0, 0};
constexpr zelk::WriteSettings kSimulate{16777216, 4, 1, 0, 0};

// BlockFormatOf has three kinds of outcome, and the table covers each: no format at all for a type
// that cannot be written, a format with both fields, and a format that leaves one or both fields
// empty.
TEST(WriteParametersPageTest, BlockFormatByTrackTypeAndBlockSize) {
  const struct {
    int32_t type, blockSize;
    bool writable;
    // An empty field means that the page keeps what it holds there, as SetTrackFields shows in the
    // next test. Mode 2 with 2352-byte blocks, for example, sets session format 0x20 but no block
    // type.
    std::optional<uint8_t> dataBlockType, sessionFormat;
  } cases[] = {
      {zelk::kTrackTypeAudio, 2352, true, 0, 0x00},
      {zelk::kTrackTypeAudio, 2048, true, 0, 0x00},
      {zelk::kTrackTypeMode1, 2048, true, 8, 0x00},
      {zelk::kTrackTypeMode1, 2352, true, 8, 0x00},
      {zelk::kTrackTypeMode2, 2048, true, 10, 0x20},
      {zelk::kTrackTypeMode2, 2056, true, 11, 0x20},
      {zelk::kTrackTypeMode2, 2324, true, 12, 0x20},
      {zelk::kTrackTypeMode2, 2332, true, 13, 0x20},
      {zelk::kTrackTypeMode2, 2336, true, 9, 0x20},
      {zelk::kTrackTypeMode2, 2352, true, std::nullopt, 0x20},
      {4, 2352, true, std::nullopt, std::nullopt},
      {0, 2352, false, std::nullopt, std::nullopt},
      {5, 2048, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.blockSize));
    const std::optional<TrackBlockFormat> format = BlockFormatOf(c.type, c.blockSize);
    // Must stop the test on a mismatch, because the comparisons below dereference the format.
    ASSERT_EQ(format.has_value(), c.writable);
    if (!format)
      continue;
    // An empty optional equals only another empty one, so a value supplied where the page should
    // be left alone fails here too.
    EXPECT_EQ(format->dataBlockType, c.dataBlockType);
    EXPECT_EQ(format->sessionFormat, c.sessionFormat);
  }
}

// The page starts as all ones, so a setter that clears a bit outside its own field shows up at
// once. The calls build on each other: each expected value assumes the ones before it.
TEST(WriteParametersPageTest, EachSetterKeepsTheBitsItDoesNotOwn) {
  Bytes page(52, 0xFF);
  SetTestWrite(page, false);
  // Only bit 0x10 goes: 0xFF becomes 0xEF. The write type then replaces the low nibble, giving
  // 0xE1, and setting the test write bit again gives 0xF1.
  EXPECT_EQ(page[2], 0xEF);
  SetWriteType(page, 1);
  EXPECT_EQ(page[2], 0xE1);
  SetTestWrite(page, true);
  EXPECT_EQ(page[2], 0xF1);
  SetAudioPause(page, 150);
  // The pause is stored high byte first: 150 is 0x0096, so byte 14 gets 0x00 and byte 15 gets
  // 0x96.
  EXPECT_EQ(page[14], 0x00);
  EXPECT_EQ(page[15], 0x96);
  // Copy and FP bits stay; control nibble and multi-session are the track's.
  SetTrackFields(page, {0, 0x00}, 0x2, 0);
  // Multi-session 0 clears the top two bits and control 2 fills the low nibble. The middle bits
  // 0x30 survive, hence 0x32.
  EXPECT_EQ(page[3], 0x32);
  EXPECT_EQ(page[4], 0xF0);
  EXPECT_EQ(page[8], 0x00);
  // With both format fields empty, bytes 4 and 8 must keep the values of the previous call. Byte 3
  // is still rewritten: 3 in the top two bits is 0xC0, plus the kept 0x30 and control 4, makes
  // 0xF4.
  SetTrackFields(page, {std::nullopt, std::nullopt}, 0x4, 3);
  EXPECT_EQ(page[3], 0xF4);
  EXPECT_EQ(page[4], 0xF0);
  EXPECT_EQ(page[8], 0x00);
  // Bytes that no setter owns, among them 13 and 16, the neighbours of the two-byte pause, where a
  // write of the wrong width would land.
  for (size_t i : {0u, 1u, 5u, 6u, 7u, 9u, 13u, 16u, 51u})
    EXPECT_EQ(page[i], 0xFF) << i;
}

// Mode data as the scripted unit returns it: the header with a medium type,
// then page 05 with its saveable bit, session-at-once, BUFE, a data track
// mode, block type 8, pause 0.
const char* const kModeData =
    "00 3A 41 00 00 00 00 00 "
    "85 32 42 04 08 00 00 00 20 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

// The unit answers MODE SENSE(10) with the same page however often it is asked and accepts each
// MODE SELECT(10). It does not remember what was selected, so a later sense still returns
// kModeData.
class MmcEntriesScripted : public drivers_test::DriverBench {
 protected:
  // The log is cleared last, so that the commands sent while opening the device do not count in
  // the tests' command lists.
  void SetUp() override {
    MakeHandle<devlib::ScsiDevice>(devlib_test::InquiryData(5, "ACME", "WRITER", "1.23"),
                                   &kMmcCwDriver);
    fake_.Standing(0x5A, ScsiAnswer::Ok(Hex(kModeData)));
    fake_.Standing(0x55, ScsiAnswer::Ok());
    fake_.ClearLog();
  }

  // Returns one list per command sent, in sending order, so a page that is sent again appears
  // again. The tests count selects by the size of this result.
  std::vector<Bytes> DataOut(uint8_t opcode) const {
    std::vector<Bytes> lists;
    for (const devlib_test::RecordedCommand& c : fake_.commands()) {
      if (c.cdb[0] == opcode)
        lists.push_back(c.dataOut);
    }
    return lists;
  }

  // Takes the reports out of the source, so each call sees only what was posted since the last
  // one. Code 59, the debug reports, is dropped.
  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    for (const drivers_test::Posted& p : source->Take()) {
      if (p.code != 59)
        codes.push_back(p.code);
    }
    return codes;
  }
};

// Reading the page is a MODE SENSE(10) of its header and then of the whole;
// writing it senses the page twice more (once for the page object, once in
// MODE SELECT itself) and selects the whole mode data with the PF bit.
TEST_F(MmcEntriesScripted, TrackAtOnceSessionSetsWriteTypeAndPause) {
  ASSERT_TRUE(kMmcCwDriver.SetTrackAtOnce(handle.get(), nullptr, &kWrite));
  // The first sense asks for the 8-byte header alone. Its length field, 0x003A = 58, does not
  // count its own two bytes, so the whole is 60 bytes, 0x3C: the header plus the 52-byte page.
  const Bytes senseHeader = Hex("5A 00 05 00 00 00 00 00 08 00");
  const Bytes senseWhole = Hex("5A 00 05 00 00 00 00 00 3C 00");
  EXPECT_EQ(fake_.Cdbs(),
            (std::vector<Bytes>{senseHeader, senseWhole, senseHeader, senseWhole, senseHeader,
                                senseWhole, Hex("55 10 00 00 00 00 00 00 3C 00")}));
  // Medium type and saveable bit cleared; track at once with BUFE kept; pause
  // 150; everything else as the unit reported it.
  EXPECT_EQ(DataOut(0x55),
            (std::vector<Bytes>{Hex(
                "00 3A 00 00 00 00 00 00 "
                "05 32 41 04 08 00 00 00 20 00 00 00 00 00 00 96 00 00 00 00 00 00 00 00 00 00 "
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")}));
  EXPECT_EQ(fake_.commands().back().direction, SRB_DIR_OUT);
  EXPECT_TRUE(Codes().empty());
}

// An audio track of the disc's last session, the disc to be closed: the
// page carries its control nibble, CD-DA blocks and session, no next
// session; then one TEST UNIT READY before the unit is asked where the track
// goes.
TEST_F(MmcEntriesScripted, TrackParametersOfTheLastAudioTrack) {
  zelk::Ref<FakeCD> cd = zelk::adopt(new FakeCD);
  cd->finalized = true;
  FakeSession& session = cd->AddSession();
  FakeTrack& track = session.Add(700, zelk::kTrackTypeAudio, 2352, zelk::kControlCopyPermitted);
  fake_.Standing(0x00, ScsiAnswer::Ok());
  // READ TOC of a disc whose only track starts at 0 and ends at 1000.
  fake_.Standing(0x43, ScsiAnswer::Ok(Hex("00 12 01 01 00 14 01 00 00 00 00 00 "
                                          "00 14 AA 00 00 00 03 E8")));
  // Starts at values the entry should not return, so that the zero and the address checked below
  // are known to have been written by it.
  uint32_t reserved = 3, address = 0;
  ASSERT_TRUE(
      kMmcCwDriver.SetTrackParameters(handle.get(), &track, &kWrite, 1, &reserved, &address));
  EXPECT_EQ(reserved, 0u);
  // The address comes from the scripted table of contents: its lead-out entry AA holds 0x03E8 =
  // 1000, and the result lies 11250 blocks beyond, at 12250.
  EXPECT_EQ(address, 1000u + 11250u);
  // Three page bytes change: byte 3 from 04 to 02, byte 4 from 08 to 00, byte 8 from 20 to 00.
  // Write type 2 and pause 0 stay as the unit reported them, because SetTrackAtOnce, which sets
  // both, was not called here.
  EXPECT_EQ(DataOut(0x55),
            (std::vector<Bytes>{Hex(
                "00 3A 00 00 00 00 00 00 "
                "05 32 42 02 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00")}));
  const std::vector<Bytes> cdbs = fake_.Cdbs();
  // Guards the indexes below. Commands 0 to 5 are the three pairs of senses, so the select is
  // number 6.
  ASSERT_GE(cdbs.size(), 9u);
  EXPECT_EQ(cdbs[6], Hex("55 10 00 00 00 00 00 00 3C 00"));
  EXPECT_EQ(cdbs[7], Hex("00 00 00 00 00 00"));
  EXPECT_EQ(cdbs[8][0], 0x43);
  EXPECT_TRUE(Codes().empty());
}

// The page is accepted here and the failure comes afterwards, from READ TOC. The caller's address
// must then keep its old value, 77, and the last report tells where the entry gave up.
TEST_F(MmcEntriesScripted, ATrackTheUnitCannotPlaceIsRefused) {
  zelk::Ref<FakeCD> cd = zelk::adopt(new FakeCD);
  FakeTrack& track = cd->AddSession().Add(700);
  fake_.Standing(0x00, ScsiAnswer::Ok());
  fake_.Standing(0x43, ScsiAnswer::Check(3, 0x11, 0x00));
  uint32_t reserved = 3, address = 77;
  EXPECT_FALSE(
      kMmcCwDriver.SetTrackParameters(handle.get(), &track, &kWrite, 1, &reserved, &address));
  EXPECT_EQ(address, 77u);
  const std::vector<drivers_test::Posted> posted = source->Take();
  ASSERT_FALSE(posted.empty());
  EXPECT_TRUE(drivers_test::IsLocation(posted.back()));
}

// Counting borrows the page: the entry changes it, asks the unit, and puts the old content back
// even though the count itself fails here. The result 0 alone would not show that, so the test
// looks at both selects and their order.
TEST_F(MmcEntriesScripted, FreeBlocksAreCountedUnderTrackAtOnceAndThePageGoesBack) {
  // A blank disc, on which the plain recorder counts nothing free.
  fake_.Standing(0x43, ScsiAnswer::Check(8, 0x64, 0x00));
  EXPECT_EQ(kMmcCwDriver.GetFreeBlocks(handle.get()), 0u);
  const std::vector<Bytes> selected = DataOut(0x55);
  // The indexes below add 8 to skip the mode header in front of the page. Byte 2 then holds the
  // write type, bytes 14 and 15 the pause.
  ASSERT_EQ(selected.size(), 2u);
  // Sent with track at once and pause 150, then back with 2 and 0.
  EXPECT_EQ(selected[0][8 + 2], 0x41);
  EXPECT_EQ(selected[0][8 + 14], 0x00);
  EXPECT_EQ(selected[0][8 + 15], 0x96);
  EXPECT_EQ(selected[1][8 + 2], 0x42);
  EXPECT_EQ(selected[1][8 + 14], 0x00);
  EXPECT_EQ(selected[1][8 + 15], 0x00);
  // The count is asked between the two.
  size_t firstSelect = 0, toc = 0, lastSelect = 0;
  // Zero serves as "not seen yet". That works because the entry reads the page first, so command 0
  // is a MODE SENSE and neither a select nor the READ TOC can have that index.
  for (size_t i = 0; i < fake_.commands().size(); ++i) {
    const uint8_t op = fake_.commands()[i].cdb[0];
    if (op == 0x55)
      (firstSelect ? lastSelect : firstSelect) = i;
    if (op == 0x43 && !toc)
      toc = i;
  }
  // Strict comparison also catches a missing command: an index left at 0 for the READ TOC or the
  // second select would break one of the two.
  EXPECT_LT(firstSelect, toc);
  EXPECT_LT(toc, lastSelect);
}

// When the page cannot be read there is nothing to change and nothing to restore, so no select may
// go out.
TEST_F(MmcEntriesScripted, FreeBlocksWithoutAPageLeaveThePageAlone) {
  fake_.Standing(0x5A, ScsiAnswer::Check(5, 0x24, 0x00));
  fake_.Standing(0x43, ScsiAnswer::Check(8, 0x64, 0x00));
  EXPECT_EQ(kMmcCwDriver.GetFreeBlocks(handle.get()), 0u);
  EXPECT_TRUE(DataOut(0x55).empty());
  // Keeps the test from passing merely because the entry sent nothing at all.
  EXPECT_FALSE(fake_.commands().empty());
}

TEST_F(MmcEntriesScripted, ModeSelectAfterUnitAttention) {
  const struct {
    const char* name;
    std::vector<ScsiAnswer> answers;
    bool result;
    // The first attempt counts as well: with kUnitAttentionResends resends allowed, the page goes
    // out that many times plus one before the select fails.
    size_t selects;
    std::vector<int32_t> codes;
  } cases[] = {
      // Every attention sends the page once more; only the unit's good answer
      // is success, and past the bound the select fails.
      {"once", {ScsiAnswer::Check(6, 0x29, 0x00), ScsiAnswer::Ok()}, true, 2, {}},
      {"twice",
       {ScsiAnswer::Check(6, 0x29, 0x00), ScsiAnswer::Check(6, 0x28, 0x00), ScsiAnswer::Ok()},
       true,
       3,
       {}},
      {"past the bound",
       std::vector<ScsiAnswer>(devlib::kUnitAttentionResends + 1, ScsiAnswer::Check(6, 0x29, 0x00)),
       false,
       devlib::kUnitAttentionResends + 1,
       {-50}},
      {"refused", {ScsiAnswer::Check(5, 0x26, 0x00)}, false, 1, {-50}},
      {"refused after attention",
       {ScsiAnswer::Check(6, 0x29, 0x00), ScsiAnswer::Check(5, 0x26, 0x00)},
       false,
       2,
       {-50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zelk::Ref<zelk::IModePage> page = zelk::adopt(kMmcCwDriver.ModeSense(handle.get(), 5, -1));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->GetLength(), 52u);
    // The page object still carries the saveable bit as sensed. It is cleared on the way out, in
    // the mode data that is selected.
    EXPECT_EQ(page->GetData()[0], 0x85);
    page->GetData()[2] = 0x51;  // test write, track at once
    fake_.ClearLog();
    // Pushed answers are used up in order, ahead of the standing ones. Without the two pages
    // queued first, the senses inside MODE SELECT would consume the answers meant for the select
    // itself.
    for (size_t i = 0; i < c.answers.size(); ++i) {
      // The two senses of MODE SELECT come first.
      if (i == 0) {
        fake_.Push(ScsiAnswer::Ok(Hex(kModeData)));
        fake_.Push(ScsiAnswer::Ok(Hex(kModeData)));
      }
      fake_.Push(c.answers[i]);
    }
    EXPECT_EQ(kMmcCwDriver.ModeSelect(handle.get(), page.get()), c.result);
    const std::vector<Bytes> selected = DataOut(0x55);
    ASSERT_EQ(selected.size(), c.selects);
    // Each resend must carry the changed page, not a buffer that the failed attempt has altered.
    for (const Bytes& list : selected)
      EXPECT_EQ(list[8 + 2], 0x51);
    // A failure is told once, however many times the page was sent. Taking the codes here also
    // empties the source for the next case.
    EXPECT_EQ(Codes(), c.codes);
  }
}

TEST_F(MmcEntriesScripted, ModeSenseOfAPageTheUnitLacks) {
  // The unit answers the command with good status but returns another page. The failure therefore
  // comes from looking for page 05 in the data, not from the command.
  const Bytes onlyCapabilities = devlib_test::ModeData10(0, {devlib_test::Page2A(0, 0, 0, 0)});
  fake_.Standing(0x5A, ScsiAnswer::Ok(onlyCapabilities));
  EXPECT_EQ(kMmcCwDriver.ModeSense(handle.get(), 5, -1), nullptr);
  const std::vector<drivers_test::Posted> posted = source->Take();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().code, -51);
  EXPECT_EQ(posted.back().op, zelk::Operation::Write);
  EXPECT_EQ(posted.back().phase, zelk::Phase::Progress);

  // The same answer serves a request for page 2A, which shows that the data itself is readable.
  // The subpage -1 given here comes back unchanged from the page object.
  zelk::Ref<zelk::IModePage> page = zelk::adopt(kMmcCwDriver.ModeSense(handle.get(), 0x2A, -1));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->GetLength(), 22u);
  EXPECT_EQ(page->GetPageCode(), 0x2A);
  EXPECT_EQ(page->GetSubpageCode(), -1);
}

TEST_F(MmcEntriesScripted, SpeedAndSimulationFailures) {
  // Without settings the entry fails before it sends or posts anything, not even a debug report.
  EXPECT_FALSE(kMmcCwDriver.SetSpeedAndSimulation(handle.get(), nullptr, nullptr));
  EXPECT_TRUE(fake_.commands().empty());
  EXPECT_TRUE(source->Take().empty());

  // The plain recorder sets its speed through MODE SENSE(6) and SELECT(6).
  fake_.Standing(0x1A, ScsiAnswer::Check(5, 0x24, 0x00));
  // Speed comes before the simulation bit. When the speed cannot be set, the entry stops with -53
  // and page 05 is never selected.
  EXPECT_FALSE(kMmcCwDriver.SetSpeedAndSimulation(handle.get(), nullptr, &kSimulate));
  const std::vector<drivers_test::Posted> posted = source->Take();
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().code, -53);
  EXPECT_EQ(posted.back().phase, zelk::Phase::Failed);
  EXPECT_TRUE(DataOut(0x55).empty());
}

TEST_F(MmcEntriesScripted, TrackTypesThePageCannotCarryAreRefusedWithoutACommand) {
  zelk::Ref<FakeCD> cd = zelk::adopt(new FakeCD);
  FakeSession& session = cd->AddSession();
  // Type 0 is one that BlockFormatOf gives no format for, so the entry refuses the track before it
  // selects a page, and the address keeps its 9.
  FakeTrack& other = session.Add(100, 0);
  uint32_t reserved = 9, address = 9;
  EXPECT_FALSE(
      kMmcCwDriver.SetTrackParameters(handle.get(), &other, &kWrite, 1, &reserved, &address));
  EXPECT_TRUE(DataOut(0x55).empty());
  EXPECT_EQ(address, 9u);
  EXPECT_FALSE(
      kMmcCwDriver.SetTrackParameters(handle.get(), &other, nullptr, 1, &reserved, &address));
}

// Against the emulated recorder: two sessions track at once, the page's
// meaning checked before every track, the blocks on the disc.
class MmcEntriesOnEmulator : public writer_bench::EmulatedWriterBench {
 protected:
  // The page decoded into its fields, so that a mismatch is found in terms of meaning and bits the
  // entries leave alone, such as copy and FP in byte 3, do not take part.
  struct PageMeaning {
    bool testWrite;
    uint8_t writeType, trackMode, dataBlockType, sessionFormat, multiSession;
    uint16_t pause;
    bool operator==(const PageMeaning&) const = default;
  };
  PageMeaning Meaning() {
    // Reads the unit's current page directly instead of sending a command, so the check does not
    // disturb the command sequence of the session being written.
    const std::vector<uint8_t> page = unit_->pages().Get(0x05, emu::PageControl::Current);
    return {(page[2] & 0x10) != 0,
            static_cast<uint8_t>(page[2] & 0x0F),
            static_cast<uint8_t>(page[3] & 0x0F),
            static_cast<uint8_t>(page[4] & 0x0F),
            page[8],
            static_cast<uint8_t>(page[3] >> 6),
            static_cast<uint16_t>(page[14] << 8 | page[15])};
  }

  // One session of tracks through the entries in the write process's order.
  void WriteSession(FakeSession& session, bool lastSession, const zelk::WriteSettings& settings,
                    uint8_t multiSession) {
    const DriverDescriptor& d = *handle->descriptor;
    // Once per session and before its tracks: this sets the write type and the pause, which
    // SetTrackParameters leaves as they are.
    ASSERT_TRUE(d.SetTrackAtOnce(handle.get(), &session, &settings));
    for (const zelk::Ref<FakeTrack>& track : session.tracks) {
      uint32_t reserved = 1, address = 0;
      ASSERT_TRUE(d.SetTrackParameters(handle.get(), track.get(), &settings, lastSession ? 1 : 0,
                                       &reserved, &address));
      // Write type 1, pause 150 and zeros for control, block type and session format: the helper
      // thus fits only sessions of plain audio tracks. The multi-session value is the caller's to
      // predict.
      const PageMeaning want{settings.simulation != 0, 1, 0, 0, 0x00, multiSession, 150};
      EXPECT_EQ(Meaning(), want) << "track " << track->GetTrackNumber();
      ASSERT_TRUE(WriteTrackBlocks(track->GetTrackNumber(), address, track->GetLength()));
      // The flush is given the address just past the track, so a track of 200 blocks at 0 passes
      // 200.
      ASSERT_TRUE(d.FlushCache(handle.get(), track.get(), &settings, lastSession ? 1 : 0, 0,
                               address + static_cast<uint32_t>(track->GetLength())));
      addresses_.push_back(address);
    }
    ASSERT_TRUE(d.CloseSession(handle.get(), &session));
  }

  zelk::Ref<FakeCD> cd_ = zelk::adopt(new FakeCD);
  std::vector<uint32_t> addresses_;
};

TEST_F(MmcEntriesOnEmulator, AFinalizedDiscClosesOnlyWithItsLastSession) {
  emu::UnitConfig config = writer_bench::UnitWith();
  config.lenientPageLength = false;
  Start(config, kMmcCw2Driver);
  cd_->finalized = true;
  cd_->multisession = true;
  FakeSession& first = cd_->AddSession();
  first.Add(200);
  first.Add(120);
  FakeSession& second = cd_->AddSession();
  second.Add(90);

  ASSERT_TRUE(kMmcCw2Driver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kWrite));
  // Multi-session stays 3 although the disc is to be finalized, because another session follows.
  // Only the next call, for the last session, expects 0.
  WriteSession(first, false, kWrite, 3);
  WriteSession(second, true, kWrite, 0);
  // A failed ASSERT inside WriteSession returns only from that helper and the test goes on, so the
  // number of addresses is checked before they are indexed.
  ASSERT_EQ(addresses_.size(), 3u);
  EXPECT_EQ(addresses_[0], 0u);
  ExpectTrackOnDisc(1, addresses_[0], 200);
  ExpectTrackOnDisc(2, addresses_[1], 120);
  ExpectTrackOnDisc(3, addresses_[2], 90);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
  const std::vector<int32_t> codes = source->Codes();
  // Each track's flush posts the pair 57 and 58. Three tracks give three pairs, and no failure
  // code may stand between them.
  EXPECT_EQ(codes, (std::vector<int32_t>{57, 58, 57, 58, 57, 58}));
}

TEST_F(MmcEntriesOnEmulator, ADiscNotToBeFinalizedStaysOpen) {
  emu::UnitConfig config = writer_bench::UnitWith();
  config.lenientPageLength = false;
  Start(config, kMmcCwDriver);
  cd_->finalized = false;
  cd_->multisession = true;
  FakeSession& session = cd_->AddSession();
  session.Add(100);
  session.Add(100);
  ASSERT_TRUE(kMmcCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kWrite));
  // This is the last session, yet multi-session is expected to be 3: being last is not enough to
  // close the disc, it must also be marked as finalized.
  WriteSession(session, true, kWrite, 3);
  ExpectTrackOnDisc(2, addresses_[1], 100);
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Appendable);
}

TEST_F(MmcEntriesOnEmulator, TheTestWriteBitSurvivesAUnitAttention) {
  // The fault hits the first MODE SELECT(10) only, so the page with the test write bit has to be
  // sent a second time to take effect.
  emu::UnitConfig config = writer_bench::UnitWith({"op 55 #1 unit_attention 29"});
  config.lenientPageLength = false;
  Start(config, kMmcCwDriver);
  FakeSession& session = cd_->AddSession();
  session.Add(60);
  ASSERT_TRUE(kMmcCwDriver.SetSpeedAndSimulation(handle.get(), cd_.get(), &kSimulate));
  EXPECT_TRUE(unit_->pages().testWrite());
  int selects = 0;
  // Adds one for each log line that begins with the select's first two bytes. Two are expected:
  // the one answered with the attention and its resend.
  for (const std::string& line : Log())
    selects += line.rfind("55 10", 0) == 0;
  EXPECT_EQ(selects, 2);
  // The later entries keep the bit.
  WriteSession(session, true, kSimulate, 0);
  // The simulated write ran through the same track and flush calls as a real one, with the bit
  // checked before each track, and still nothing may be on the disc.
  EXPECT_TRUE(unit_->medium().tracks.empty());
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
}

TEST_F(MmcEntriesOnEmulator, FreeBlocksOfABlankDiscAndThePageUntouched) {
  emu::UnitConfig config = writer_bench::UnitWith();
  config.lenientPageLength = false;
  Start(config, kMmcCwDriver);
  // Taken before the count, because GetFreeBlocks changes the page for its own use. Comparing all
  // bytes afterwards shows that the restore was complete.
  const std::vector<uint8_t> before = unit_->pages().Get(0x05, emu::PageControl::Current);
  EXPECT_EQ(kMmcCwDriver.GetFreeBlocks(handle.get()),
            static_cast<uint32_t>(unit_->medium().capacity));
  EXPECT_EQ(unit_->pages().Get(0x05, emu::PageControl::Current), before);
}

TEST_F(MmcEntriesOnEmulator, AFailedCloseIsTold) {
  // The fault has no occurrence number, so it is not tied to one particular CLOSE command. The
  // entry must return false and post -25 as its single coded message.
  emu::UnitConfig config = writer_bench::UnitWith({"op 5B check 3/72/01"});
  config.lenientPageLength = false;
  Start(config, kMmcCwDriver);
  FakeSession& session = cd_->AddSession();
  session.Add(30);
  EXPECT_FALSE(kMmcCwDriver.CloseSession(handle.get(), &session));
  EXPECT_EQ(source->Codes(), (std::vector<int32_t>{-25}));
}

}  // namespace
}  // namespace drivers
