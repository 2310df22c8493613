// The MMC disc information commands: their command blocks byte for byte, the
// answers of units that announce more than they send, and the same commands
// against discs in the emulated recorder.
#include "engine/drivers/helpers_mmc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/drivers/helpers_mmccw.h"
#include "tests/devlib/atapi_test_support.h"
#include "tests/engine/drivers/drivers_test_support.h"
#include "tests/engine/drivers/emulated_disc_bench.h"

namespace drivers {
namespace {

using devlib_test::Bytes;
using devlib_test::Hex;
using devlib_test::InquiryData;
using devlib_test::ModeData10;
using devlib_test::Page05;
using devlib_test::ScsiAnswer;
using drivers_test::IsLocation;
using drivers_test::Posted;

// An answer of `size` bytes whose first two announce `announced` more.
Bytes Announcing(uint32_t announced, size_t size, uint8_t fill = 0x11) {
  // The announced number leaves out the two length bytes themselves, as the MMC answers do: 36
  // bytes in full announce 34. The two arguments may disagree, which is what the length tests
  // need. A size below 2 has no room for the length.
  Bytes data(size, fill);
  if (size >= 2)
    devlib::PutBE16(data.data(), announced);
  return data;
}

// The colon in a name such as "helpers_mmc:" matters: without it the text would match
// "helpers_mmc_toc:" as well.
bool Mentions(const Posted& p, const char* file) {
  return IsLocation(p) && p.message.find(file) != std::string::npos;
}

class DiscInfoCommands : public drivers_test::DriverBench {
 protected:
  void SetUp() override {
    MakeHandle<devlib::ScsiDevice>(InquiryData(5, "ACME", "WRITER"), &descriptor_);
  }

  Bytes LastCdb() const { return fake_.Cdbs().back(); }

  drivers::DriverDescriptor descriptor_ = disc_test::TestDescriptor();
};

TEST_F(DiscInfoCommands, DiscInformationHidesTheBytesThatDoNotIdentifyTheDisc) {
  // The values run from 0xA0 to 0xC2, so a zero in the output can only come from the hiding.
  Bytes answer(35);
  for (size_t i = 0; i < answer.size(); ++i)
    answer[i] = static_cast<uint8_t>(0xA0 + i);
  fake_.Push(ScsiAnswer::Ok(answer));
  ByteBlock out;
  ASSERT_TRUE(ReadDiscInformation(handle.get(), out));
  EXPECT_EQ(LastCdb(), Hex("51 00 00 00 00 00 00 00 23 00"));
  EXPECT_EQ(fake_.commands().back().length, 35u);
  ASSERT_EQ(out.size(), 35u);
  for (size_t i = 0; i < out.size(); ++i) {
    const bool hidden = i == 9 || i == 10 || i == 11 || i == 32;
    EXPECT_EQ(out[i], hidden ? 0 : answer[i]) << i;
  }
  EXPECT_TRUE(source->Take().empty());

  fake_.Push(ScsiAnswer::Check(2, 0x3A, 0x00));
  // Holds marks that a failed read must leave as they are.
  ByteBlock kept = {1, 2, 3};
  EXPECT_FALSE(ReadDiscInformation(handle.get(), kept));
  EXPECT_EQ(kept, (ByteBlock{1, 2, 3}));
  const std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 4u);
  // The first two reports are the command's own; the location and the sense text after them are
  // the reader's.
  EXPECT_TRUE(Mentions(posted[2], "helpers_mmc:"));
  EXPECT_TRUE(posted[3].message.starts_with("SCSI_ERROR: NOT READY - MEDIUM NOT PRESENT"));
}

TEST_F(DiscInfoCommands, SessionAndTrackInformationBlocks) {
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 02 00 14 05 00 00 00 2E E0")));
  ByteBlock session;
  ASSERT_TRUE(ReadSessionInfo(handle.get(), session));
  EXPECT_EQ(LastCdb(), Hex("43 00 01 00 00 00 00 00 0C 00"));
  EXPECT_EQ(session, Hex("00 0A 01 02 00 14 05 00 00 00 2E E0"));

  uint8_t record[kTrackInformationBytes];
  fake_.Push(ScsiAnswer::Ok(Bytes(34, 0x5A)));
  // The address 0x12345 goes big-endian into bytes 2 to 5, and byte 1 tells how to read it: 0 for
  // a block address, 1 for a track number.
  ASSERT_TRUE(ReadTrackInformation(handle.get(), 0x12345, TrackAddressType::kBlockAddress, record));
  EXPECT_EQ(LastCdb(), Hex("52 00 00 01 23 45 00 00 22 00"));
  EXPECT_EQ(Bytes(record, record + 34), Bytes(34, 0x5A));

  fake_.Push(ScsiAnswer::Check(5, 0x24, 0x00));
  // The record still holds 0x5A from the read before. A failed track read clears the caller's
  // buffer, whereas a failed disc information read leaves its block alone.
  EXPECT_FALSE(ReadTrackInformation(handle.get(), 0xFF, TrackAddressType::kTrackNumber, record));
  EXPECT_EQ(LastCdb(), Hex("52 01 00 00 00 FF 00 00 22 00"));
  EXPECT_EQ(Bytes(record, record + 34), Bytes(34, 0));
}

TEST_F(DiscInfoCommands, TocFormatsAskForWhatTheHeaderAnnouncesWithinBounds) {
  struct Case {
    const char* name;
    uint8_t format;
    size_t entrySize;
    Bytes header;
    Bytes whole;
    Bytes secondCdb;
    int32_t count;
    // The size after the block was cut to what the answer itself announced, so it can be smaller
    // than the second allocation length.
    size_t blockSize;
  };
  // The second request is the announced length plus 2, held between the 4-byte header and a cap:
  // 34 gives 36 (0x24), 0 gives 4, and 0xFFFF gives 804 (0x324) for the TOC and 0xFFFF for the
  // PMA. The smaller of request and answer then sets the count. Header 18 and answer 34 leave 20
  // bytes and (20 - 4) / 8 = 2 entries; header 35 and answer 13 leave 15 bytes and (15 - 4) / 11 =
  // 1.
  const Case cases[] = {
      {"three tracks and the lead-out", 0, 8, Announcing(34, 4), Announcing(34, 36),
       Hex("43 00 00 00 00 00 00 00 24 00"), 4, 36},
      {"empty PMA", 3, 11, Announcing(2, 4), Announcing(2, 4), Hex("43 00 03 00 00 00 00 00 04 00"),
       0, 4},
      {"full TOC of one session", 2, 11, Announcing(68, 4), Announcing(68, 70),
       Hex("43 00 02 00 00 00 00 00 46 00"), 6, 70},
      {"TOC longer than 99 tracks and the lead-out", 0, 8, Announcing(0xFFFF, 4),
       Announcing(0xFFFF, 804), Hex("43 00 00 00 00 00 00 03 24 00"), 100, 804},
      {"PMA at the longest allocation", 3, 11, Announcing(0xFFFF, 4), Announcing(24, 26),
       Hex("43 00 03 00 00 00 00 FF FF 00"), 2, 26},
      {"length shorter than the header", 0, 8, Announcing(0, 4), Announcing(0, 4),
       Hex("43 00 00 00 00 00 00 00 04 00"), 0, 4},
      {"whole answer announcing more than its header", 0, 8, Announcing(18, 4), Announcing(34, 36),
       Hex("43 00 00 00 00 00 00 00 14 00"), 2, 20},
      {"whole answer announcing less than its header", 3, 11, Announcing(35, 4), Announcing(13, 37),
       Hex("43 00 03 00 00 00 00 00 25 00"), 1, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok(c.header));
    fake_.Push(ScsiAnswer::Ok(c.whole));
    ByteBlock block;
    int32_t count = -1;
    ASSERT_TRUE(ReadTocFormat(handle.get(), c.format, c.entrySize, block, count));
    const std::vector<Bytes> cdbs = fake_.Cdbs();
    ASSERT_EQ(cdbs.size(), 2u);
    Bytes first = Hex("43 00 00 00 00 00 00 00 04 00");
    first[2] = c.format;
    EXPECT_EQ(cdbs[0], first);
    EXPECT_EQ(fake_.commands()[0].length, 4u);
    EXPECT_EQ(cdbs[1], c.secondCdb);
    EXPECT_EQ(count, c.count);
    ASSERT_EQ(block.size(), c.blockSize);
    const size_t sent = std::min(block.size(), c.whole.size());
    EXPECT_EQ(Bytes(block.begin(), block.begin() + static_cast<long>(sent)),
              Bytes(c.whole.begin(), c.whole.begin() + static_cast<long>(sent)));
  }
  EXPECT_TRUE(source->Take().empty());
}

TEST_F(DiscInfoCommands, FailedTocReadsHandOutNothing) {
  ByteBlock block = {9};
  int32_t count = 7;
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0x00));
  EXPECT_FALSE(ReadToc(handle.get(), block, count));
  // A refused header ends the read before the second command.
  EXPECT_EQ(fake_.Cdbs().size(), 1u);
  std::vector<Posted> posted = source->Take();
  // The command's own two reports, then the reader's and the caller's.
  ASSERT_EQ(posted.size(), 6u);
  EXPECT_TRUE(Mentions(posted[2], "helpers_mmc_toc:"));
  EXPECT_TRUE(Mentions(posted[4], "helpers_mmc_toc:"));
  EXPECT_NE(posted[2].message, posted[4].message);
  EXPECT_TRUE(posted[5].message.starts_with("SCSI_ERROR: ILLEGAL REQUEST"));

  fake_.ClearLog();
  // This time the header arrives and asks for 34 + 2 = 36 bytes (0x24), so the failure falls on
  // the second command.
  fake_.Push(ScsiAnswer::Ok(Announcing(34, 4)));
  fake_.Push(ScsiAnswer::Check(3, 0x02, 0x00));
  EXPECT_FALSE(ReadFullToc(handle.get(), block, count));
  ASSERT_EQ(fake_.Cdbs().size(), 2u);
  EXPECT_EQ(fake_.Cdbs()[1], Hex("43 00 02 00 00 00 00 00 24 00"));
  EXPECT_EQ(block, ByteBlock{9});
  EXPECT_EQ(count, 7);
}

TEST_F(DiscInfoCommands, ModeSenseReadsTheHeaderThenTheWholeModeData) {
  // Sixty bytes: the 8-byte header and a page of 52. The length field holds 58 (0x3A), as it
  // leaves out its own two bytes, and the second command asks for 60 (0x3C).
  const Bytes modeData = ModeData10(0x12, {Page05(0x01, 0x04, 0x08, 0x00)});
  fake_.Push(ScsiAnswer::Ok(Bytes(modeData.begin(), modeData.begin() + 8)));
  fake_.Push(ScsiAnswer::Ok(modeData));
  ByteBlock out;
  ASSERT_TRUE(ModeSense10(handle.get(), 0x05, -1, out));
  const std::vector<Bytes> cdbs = fake_.Cdbs();
  ASSERT_EQ(cdbs.size(), 2u);
  EXPECT_EQ(cdbs[0], Hex("5A 00 05 00 00 00 00 00 08 00"));
  EXPECT_EQ(cdbs[1], Hex("5A 00 05 00 00 00 00 00 3C 00"));
  EXPECT_EQ(out, modeData);
  // Even a good answer is traced: where, the mode data, the sense held
  // (none, which the sense text marks with a location of its own).
  const std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 4u);
  EXPECT_TRUE(Mentions(posted[0], "helpers_mmc_modepage:"));
  // Three characters per byte and a line break after every 8 bytes, with one more for the 4 left
  // over: 180 + 7 + 1.
  EXPECT_EQ(posted[1].message.size(), 60u * 3 + 60 / 8 + 1);
  EXPECT_TRUE(posted[1].message.starts_with("00 3A 12 00 00 00 00 00 \n85 32 01 04 "));
  EXPECT_TRUE(IsLocation(posted[2]));
  EXPECT_EQ(posted[3].message, "SCSI_ERROR: UNKNOWN RESPONSE\nDump:\n");

  // Page control bits and a subpage travel as given.
  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Ok(Announcing(6, 8)));
  fake_.Push(ScsiAnswer::Ok(Announcing(6, 8)));
  // The page byte 0x7F goes out whole, control bits included, while of the subpage 0x1FF the low
  // byte 0xFF is sent.
  ASSERT_TRUE(ModeSense10(handle.get(), 0x7F, 0x1FF, out));
  EXPECT_EQ(fake_.Cdbs()[0], Hex("5A 00 7F FF 00 00 00 00 08 00"));
}

TEST_F(DiscInfoCommands, ModeSenseBoundsTheAnnouncedLength) {
  // The request is the length field plus 2, held between 8 and 0xFFFF: 0xFFFF would pass 16 bits
  // and is capped, 0xFFFD comes to exactly 0xFFFF, and 0 is raised to the header's 8 bytes.
  const struct {
    uint32_t announced;
    Bytes secondCdb;
    size_t size;
  } cases[] = {
      {0xFFFF, Hex("5A 00 2A 00 00 00 00 FF FF 00"), 0xFFFF},
      {0xFFFD, Hex("5A 00 2A 00 00 00 00 FF FF 00"), 0xFFFF},
      {0, Hex("5A 00 2A 00 00 00 00 00 08 00"), 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok(Announcing(c.announced, 8)));
    fake_.Push(ScsiAnswer::Ok(Announcing(c.announced, 8)));
    ByteBlock out;
    ASSERT_TRUE(ModeSense10(handle.get(), 0x2A, -1, out));
    EXPECT_EQ(fake_.Cdbs().back(), c.secondCdb);
    EXPECT_EQ(out.size(), c.size);
  }
}

TEST_F(DiscInfoCommands, FailedModeSenseHandsOutNothing) {
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0x00));
  ByteBlock out = {7};
  EXPECT_FALSE(ModeSense10(handle.get(), 0x05, -1, out));
  EXPECT_EQ(out, ByteBlock{7});
  EXPECT_EQ(fake_.Cdbs().size(), 1u);
  const std::vector<Posted> posted = source->Take();
  // The command's two reports; then where, 8 bytes of the buffer, the sense
  // text, and where the read gave up.
  ASSERT_EQ(posted.size(), 6u);
  EXPECT_TRUE(Mentions(posted[2], "helpers_mmc_modepage:"));
  // No data arrived with the refusal, so the dump shows the buffer's initial zeros.
  EXPECT_EQ(posted[3].message, "00 00 00 00 00 00 00 00 \n");
  EXPECT_TRUE(posted[4].message.starts_with("SCSI_ERROR: ILLEGAL REQUEST"));
  EXPECT_TRUE(Mentions(posted[5], "helpers_mmc_modepage:"));
}

TEST_F(DiscInfoCommands, FindModePageWalksThePagesWithinTheModeData) {
  // In the subpage format the page length is in bytes 2 and 3 and leaves out the first 4 bytes: 12
  // + 4 = 16. A plain page has a one-byte length that leaves out 2.
  Bytes subpaged(16, 0xEE);
  subpaged[0] = 0x4D;  // subpage format, code 0D
  devlib::PutBE16(&subpaged[2], 12);
  const Bytes blockDescriptor(8, 0x77);
  // The layout searched: 8 header bytes, an 8-byte block descriptor, the subpage-format page at 16
  // and page 05 at 32. Bytes 6 and 7 of the header give the descriptor length.
  Bytes data = ModeData10(0, {subpaged, Page05(0x01, 0x04, 0x08, 0x00)}, blockDescriptor);
  devlib::PutBE16(&data[6], 8);
  std::span<uint8_t> page;

  ASSERT_TRUE(FindModePage(handle.get(), data, 0x05, -1, page));
  EXPECT_EQ(page.data(), data.data() + 8 + 8 + 16);
  EXPECT_EQ(page.size(), 52u);
  ASSERT_TRUE(FindModePage(handle.get(), data, 0x0D, 0x01, page));
  EXPECT_EQ(page.data(), data.data() + 16);
  EXPECT_EQ(page.size(), 16u);
  EXPECT_TRUE(source->Take().empty());

  EXPECT_FALSE(FindModePage(handle.get(), data, 0x2A, -1, page));
  std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(Mentions(posted[0], "helpers_mmc_modepage:"));

  // A mode data length beyond the bytes held, a page cut short, a block
  // descriptor length pointing past the end, and less than a header.
  Bytes cut = data;
  cut.resize(cut.size() - 20);
  // A page cut short is still found, but the span ends with the bytes held: 52 - 20 = 32. Callers
  // have to check the size before reaching into it.
  ASSERT_TRUE(FindModePage(handle.get(), cut, 0x05, -1, page));
  EXPECT_EQ(page.size(), 32u);
  Bytes wild = data;
  devlib::PutBE16(&wild[6], 0xFFF0);
  EXPECT_FALSE(FindModePage(handle.get(), wild, 0x05, -1, page));
  Bytes headerOnly(data.begin(), data.begin() + 6);
  EXPECT_FALSE(FindModePage(handle.get(), headerOnly, 0x05, -1, page));
  Bytes lengthInside = data;
  // Announces 32 bytes in all, so the mode data ends just before page 05, although its bytes are
  // still in the buffer.
  devlib::PutBE16(lengthInside.data(), 8 + 8 + 16 - 2);
  EXPECT_FALSE(FindModePage(handle.get(), lengthInside, 0x05, -1, page));
}

TEST_F(DiscInfoCommands, PrepareModeSelectClearsMediumTypeAndSaveableBit) {
  Bytes data = ModeData10(0x12, {Page05(0x01, 0x04, 0x08, 0x00)});
  PrepareModeSelect(handle.get(), data, 0x05, -1);
  EXPECT_EQ(data[2], 0x00);
  // The page starts as 0x85. Bit 7, the saveable bit, belongs to MODE SENSE answers and is
  // reserved in MODE SELECT, so it has to go before the data is sent back.
  EXPECT_EQ(data[8], 0x05);
  EXPECT_TRUE(source->Take().empty());

  Bytes other = ModeData10(0x12, {Page05(0x01, 0x04, 0x08, 0x00)});
  // Page 2A is not in the data: the medium type is cleared all the same, page 05 keeps its bit,
  // and the reports alone tell of the failure.
  PrepareModeSelect(handle.get(), other, 0x2A, -1);
  EXPECT_EQ(other[2], 0x00);
  EXPECT_EQ(other[8], 0x85);
  const std::vector<Posted> posted = source->Take();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(IsLocation(posted[0]));
  EXPECT_TRUE(IsLocation(posted[1]));
}

TEST_F(DiscInfoCommands, PollSleepsAStepAfterEachFailureButTheFirst) {
  // There are at most four attempts, and the step is a quarter of the timeout. With 400 ms, four
  // failures sleep after the second, third and fourth, 300 ms in all, and two failures sleep once
  // before the third attempt succeeds. Fractions are carried along, not dropped at each step, as
  // the 6 ms row shows.
  const struct {
    uint32_t timeout;
    int failures;
    bool result;
    uint64_t slept;
  } cases[] = {
      {4, 4, false, 3},    {400, 4, false, 300}, {400, 0, true, 0},
      {400, 2, true, 100}, {6, 4, false, 4},  // steps of 1.5 ms: 1, then 3, then 4 in all
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.timeout) + " ms, " + std::to_string(c.failures) + " failures");
    fake_.ClearLog();
    for (int i = 0; i < c.failures; ++i)
      fake_.Push(ScsiAnswer::Check(2, 0x04, 0x07));
    // A fourth failure ends the poll, so an answer pushed behind it would be left for the next
    // case.
    if (c.failures < 4)
      fake_.Push(ScsiAnswer::Ok(Bytes(35, 0)));
    const uint64_t before = clock_.slept_ms();
    EXPECT_EQ(PollDiscInformation(handle.get(), c.timeout), c.result);
    EXPECT_EQ(clock_.slept_ms() - before, c.slept);
    EXPECT_EQ(fake_.Cdbs().size(), static_cast<size_t>(std::min(c.failures + 1, 4)));
    for (const Bytes& cdb : fake_.Cdbs())
      EXPECT_EQ(cdb, Hex("51 00 00 00 00 00 00 00 23 00"));
  }
}

TEST_F(DiscInfoCommands, CloseSessionWaitsForTheUnitThenPollsTheDisc) {
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Ok(Bytes(35, 0)));
  ASSERT_TRUE(CloseSessionCommand(handle.get(), nullptr));
  EXPECT_EQ(fake_.Cdbs(),
            (std::vector<Bytes>{Hex("5B 00 02 00 00 00 00 00 00 00"), Hex("00 00 00 00 00 00"),
                                Hex("51 00 00 00 00 00 00 00 23 00")}));
  EXPECT_EQ(fake_.commands()[0].direction, SRB_DIR_NONE);

  const struct {
    const char* name;
    std::vector<ScsiAnswer> answers;
    // Commands that reach the unit before the function gives up: the close, the readiness check
    // and four polls make 6.
    size_t commands;
  } failures[] = {
      {"close refused", {ScsiAnswer::Check(5, 0x2C, 0x00)}, 1},
      {"unit not ready", {ScsiAnswer::Ok(), ScsiAnswer::Check(2, 0x04, 0x07)}, 2},
      {"no disc information",
       {ScsiAnswer::Ok(), ScsiAnswer::Ok(), ScsiAnswer::Check(2, 0x04, 0x07),
        ScsiAnswer::Check(2, 0x04, 0x07), ScsiAnswer::Check(2, 0x04, 0x07),
        ScsiAnswer::Check(2, 0x04, 0x07)},
       6},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    fake_.ClearLog();
    // Drops the reports of the run before, so the search below sees those of this failure.
    source->Take();
    for (const ScsiAnswer& answer : f.answers)
      fake_.Push(answer);
    EXPECT_FALSE(CloseSessionCommand(handle.get(), nullptr));
    EXPECT_EQ(fake_.Cdbs().size(), f.commands);
    const std::vector<Posted> posted = source->Take();
    EXPECT_TRUE(std::any_of(posted.begin(), posted.end(),
                            [](const Posted& p) { return Mentions(p, "helpers_mmc:"); }));
  }
}

// The commands against discs in the emulated recorder.
class DiscInfoOnEmulator : public disc_test::EmulatedDiscBench {};

using disc_test::DiscWith;
using disc_test::kAudio;
using disc_test::kData;
using disc_test::LastSession;

TEST_F(DiscInfoOnEmulator, DiscStatusOfEachKindOfDisc) {
  const struct {
    const char* name;
    emu::Medium disc;
    uint8_t status;
    uint8_t sessions;
    // A closed session on an appendable disc is followed by another that already counts: two
    // tracks in session 1 give 2 sessions and first track 3. A session still open is itself the
    // last one, with first track 1. A blank disc counts as one session starting at track 1.
    uint8_t firstInLast;
  } cases[] = {
      {"blank", emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt), 0, 1, 1},
      {"open session", DiscWith({{kAudio, kAudio}}, LastSession::kOpen), 1, 1, 1},
      {"appendable", DiscWith({{kAudio, kAudio}}, LastSession::kClosed), 1, 2, 3},
      {"finalized", DiscWith({{kAudio}, {kData}}, LastSession::kFinalized), 2, 2, 2},
  };
  Start(&cases[0].disc);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    unit_->medium() = c.disc;
    unit_->log().Clear();
    ByteBlock info;
    ASSERT_TRUE(ReadDiscInformation(handle_.get(), info));
    EXPECT_EQ(info[2] & 0x03, c.status);
    // Byte 4 holds the number of sessions and byte 5 the first track of the last one.
    EXPECT_EQ(info[4], c.sessions);
    EXPECT_EQ(info[5], c.firstInLast);
    EXPECT_EQ(Commands(), std::vector<std::string>{"51 00 00 00 00 00 00 00 23 00 in 35"});
  }
}

TEST_F(DiscInfoOnEmulator, AllFourTocFormatsOfAnAudioAndDataDisc) {
  const emu::Medium disc = DiscWith({{kAudio, kAudio}, {kData}}, LastSession::kFinalized);
  Start(&disc);
  ByteBlock toc, session, fullToc, pma;
  int32_t tocCount = 0, fullTocCount = 0, pmaCount = 0;
  ASSERT_TRUE(ReadToc(handle_.get(), toc, tocCount));
  ASSERT_TRUE(ReadSessionInfo(handle_.get(), session));
  ASSERT_TRUE(ReadFullToc(handle_.get(), fullToc, fullTocCount));
  ASSERT_TRUE(ReadPma(handle_.get(), pma, pmaCount));
  // The second lengths follow from the entry counts: 4 + 4 * 8 = 36 for the TOC, 4 + 11 * 11 = 125
  // (0x7D) for the full TOC and 4 + 3 * 11 = 37 for the PMA.
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "43 00 00 00 00 00 00 00 04 00 in 4",
                            "43 00 00 00 00 00 00 00 24 00 in 36",
                            "43 00 01 00 00 00 00 00 0C 00 in 12",
                            "43 00 02 00 00 00 00 00 04 00 in 4",
                            "43 00 02 00 00 00 00 00 7D 00 in 125",
                            "43 00 03 00 00 00 00 00 04 00 in 4",
                            "43 00 03 00 00 00 00 00 25 00 in 37",
                        }));

  // Three tracks and the lead-out, as block addresses.
  ASSERT_EQ(tocCount, 4);
  ASSERT_EQ(toc.size(), 36u);
  const uint8_t numbers[] = {1, 2, 3, 0xAA};
  for (int i = 0; i < 4; ++i) {
    const uint8_t* entry = &toc[4 + 8 * i];
    EXPECT_EQ(entry[2], numbers[i]);
    const int32_t start = static_cast<int32_t>(devlib::GetBE32(entry + 4));
    // The lead-out is that of the last session, index 1, since the TOC covers the whole disc.
    if (numbers[i] == 0xAA)
      EXPECT_EQ(start, disc.sessions[1].leadOut);
    else
      EXPECT_EQ(start, disc.track(numbers[i])->start);
  }
  // Byte 1 of the third entry, offset 21: control bits of 4 mark a data track.
  EXPECT_EQ(toc[4 + 8 * 2 + 1] & 0x0F, 0x04);

  // Last session 2, whose first track is 3.
  EXPECT_EQ(session[2], 1);
  EXPECT_EQ(session[3], 2);
  EXPECT_EQ(session[6], 3);
  EXPECT_EQ(devlib::GetBE32(&session[8]), static_cast<uint32_t>(disc.track(3)->start));

  // Per session A0, A1, A2 and its tracks; the first session also B0 and C0.
  EXPECT_EQ(fullTocCount, 11);
  EXPECT_EQ(fullToc.size(), 4u + 11 * 11);
  EXPECT_EQ(pmaCount, 3);
  for (int i = 0; i < pmaCount; ++i)
    EXPECT_EQ(pma[4 + 11 * i + 3], i + 1);
}

TEST_F(DiscInfoOnEmulator, NinetyNineTracksFillTheWholeTable) {
  const disc_test::TrackPlan shortAudio{emu::TrackMode::Audio, 0, 300};
  const emu::Medium disc =
      DiscWith({std::vector<disc_test::TrackPlan>(99, shortAudio)}, LastSession::kFinalized);
  Start(&disc);
  ByteBlock toc;
  int32_t count = 0;
  ASSERT_TRUE(ReadToc(handle_.get(), toc, count));
  // One hundred entries take 4 + 800 = 804 bytes, 0x324, a length that needs the high byte of the
  // allocation length too.
  EXPECT_EQ(Commands().back(), "43 00 00 00 00 00 00 03 24 00 in 804");
  EXPECT_EQ(count, 100);
  ASSERT_EQ(toc.size(), 804u);
  EXPECT_EQ(toc[3], 99);
  EXPECT_EQ(toc[4 + 8 * 98 + 2], 99);
  EXPECT_EQ(toc[4 + 8 * 99 + 2], 0xAA);
}

TEST_F(DiscInfoOnEmulator, TrackInformationByNumberAddressAndTheInvisibleTrack) {
  const emu::Medium disc = DiscWith({{kAudio, kAudio}}, LastSession::kClosed);
  Start(&disc);
  uint8_t byNumber[kTrackInformationBytes];
  uint8_t byAddress[kTrackInformationBytes];
  const emu::Track& second = *disc.track(2);
  ASSERT_TRUE(ReadTrackInformation(handle_.get(), 2, TrackAddressType::kTrackNumber, byNumber));
  ASSERT_TRUE(ReadTrackInformation(handle_.get(), static_cast<uint32_t>(second.start),
                                   TrackAddressType::kBlockAddress, byAddress));
  EXPECT_EQ(Bytes(byNumber, byNumber + 34), Bytes(byAddress, byAddress + 34));
  // Byte 2 is the track, byte 3 its session, bytes 8 to 11 the start and 24 to 27 the length.
  EXPECT_EQ(byNumber[2], 2);
  EXPECT_EQ(byNumber[3], 1);
  EXPECT_EQ(devlib::GetBE32(&byNumber[8]), static_cast<uint32_t>(second.start));
  EXPECT_EQ(devlib::GetBE32(&byNumber[24]), static_cast<uint32_t>(second.length));

  uint8_t invisible[kTrackInformationBytes];
  ASSERT_TRUE(ReadTrackInformation(handle_.get(), kInvisibleTrack, TrackAddressType::kTrackNumber,
                                   invisible));
  // Session 1 is closed with two tracks, so the next track to be written is number 3, in session
  // 2.
  EXPECT_EQ(invisible[2], 3);
  EXPECT_EQ(invisible[3], 2);
  // Bit 0x40 of byte 6 marks a blank track, for which bytes 12 to 15 hold the next writable
  // address.
  EXPECT_TRUE(invisible[6] & 0x40);
  EXPECT_EQ(devlib::GetBE32(&invisible[12]), static_cast<uint32_t>(*disc.nextWritable()));
}

TEST_F(DiscInfoOnEmulator, WriteParametersPageGoesBackWithoutTheSaveableBit) {
  const emu::Medium blank = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  Start(&blank);
  ByteBlock page;
  ASSERT_TRUE(GetWriteParametersPage(handle_.get(), page));
  ASSERT_GE(page.size(), 16u);
  EXPECT_EQ(page[0] & 0x3F, 0x05);
  EXPECT_FALSE(unit_->pages().testWrite());
  // Bit 0x10 of byte 2 is the test write flag, as the unit's own reading of the page shows.
  page[2] |= 0x10;
  ASSERT_TRUE(SetWriteParametersPage(handle_.get(), page));
  EXPECT_TRUE(unit_->pages().testWrite());
  const std::vector<std::string> commands = Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.front(), "5A 00 05 00 00 00 00 00 08 00 in 8");
  // Built from the page's size instead of a fixed text: 8 header bytes and the page go out, so a
  // page of 52 gives the length bytes 00 3C and 60 bytes sent.
  char select[64];
  std::snprintf(select, sizeof select, "55 10 00 00 00 00 00 %02X %02X 00 out %zu",
                static_cast<unsigned>((8 + page.size()) >> 8),
                static_cast<unsigned>((8 + page.size()) & 0xFF), 8 + page.size());
  EXPECT_EQ(commands.back(), select);

  // Bytes shorter than the page change only its start.
  const uint8_t start[3] = {0x05, page[1], static_cast<uint8_t>(page[2] & ~0x10)};
  // Three bytes go in, and the last clears test write. The rest of the page must stay as the unit
  // holds it, which is why the comparison below starts at byte 3.
  ASSERT_TRUE(SetWriteParametersPage(handle_.get(), start));
  EXPECT_FALSE(unit_->pages().testWrite());
  ByteBlock again;
  ASSERT_TRUE(GetWriteParametersPage(handle_.get(), again));
  EXPECT_EQ(ByteBlock(again.begin() + 3, again.end()), ByteBlock(page.begin() + 3, page.end()));
}

TEST_F(DiscInfoOnEmulator, WriteParametersPageNeedsTheModePageEntries) {
  const emu::Medium blank = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  Start(&blank);
  // With no page to be had, Get leaves its output alone. Set fails too, although ModeSelect is
  // untouched, because it needs the current page first.
  descriptor_.ModeSense = [](DriverHandle*, int32_t, int32_t) -> zelk::IModePage* {
    return nullptr;
  };
  ByteBlock page = {1};
  EXPECT_FALSE(GetWriteParametersPage(handle_.get(), page));
  EXPECT_EQ(page, ByteBlock{1});
  EXPECT_FALSE(SetWriteParametersPage(handle_.get(), page));
  std::vector<Posted> posted = source_->Take();
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_TRUE(IsLocation(posted[0]) && IsLocation(posted[1]));

  // Brings ModeSense back, so that Get works again and the failure of Set can only come from the
  // refusing ModeSelect.
  descriptor_ = disc_test::TestDescriptor();
  descriptor_.ModeSelect = [](DriverHandle*, zelk::IModePage*) { return false; };
  ASSERT_TRUE(GetWriteParametersPage(handle_.get(), page));
  EXPECT_FALSE(SetWriteParametersPage(handle_.get(), page));
}

TEST_F(DiscInfoOnEmulator, ClosingTheOpenSessionFinalizesTheDisc) {
  const emu::Medium disc = DiscWith({{kAudio, kAudio}}, LastSession::kOpen);
  Start(&disc);
  ASSERT_TRUE(CloseSessionCommand(handle_.get(), nullptr));
  EXPECT_EQ(Commands(), (std::vector<std::string>{
                            "5B 00 02 00 00 00 00 00 00 00 none 0",
                            "00 00 00 00 00 00 none 0",
                            "51 00 00 00 00 00 00 00 23 00 in 35",
                        }));
  EXPECT_TRUE(unit_->medium().sessions.back().closed);
  // Closing the disc's one session completes the whole disc, which is why the second call below
  // has nothing to close.
  EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);

  // Nothing left to close: the unit refuses and nothing else is sent.
  unit_->log().Clear();
  EXPECT_FALSE(CloseSessionCommand(handle_.get(), nullptr));
  EXPECT_EQ(Commands().size(), 1u);
}

}  // namespace
}  // namespace drivers
