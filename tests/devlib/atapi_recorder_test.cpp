#include "engine/devlib/models/dev_atapi_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/devlib/atapi_test_support.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {
namespace {

using devlib::CwConfig;
using devlib::Dev_ATAPIRecorder;
using devlib::kStatusFailed;
using devlib::kStatusOk;

// READ TRACK INFORMATION answer with the next writable address and the free
// blocks.
Bytes TrackInformation(uint32_t next, uint32_t free) {
  Bytes data(28, 0);
  devlib::PutBE16(data.data(), 26);
  devlib::PutBE32(&data[12], next);
  devlib::PutBE32(&data[16], free);
  return data;
}

// READ DISC INFORMATION answer: disc status and the last possible lead-out
// start.
Bytes DiscInformation(uint8_t status, uint8_t minute, uint8_t second, uint8_t frame) {
  Bytes data(34, 0);
  devlib::PutBE16(data.data(), 32);
  data[2] = status;
  data[21] = minute;
  data[22] = second;
  data[23] = frame;
  return data;
}

class AtapiRecorderTest : public DeviceBench {
 protected:
  void SetUp() override { ASSERT_TRUE(Open(recorder_, InquiryData(5, "NOBODY", "CD-RW 8X"))); }

  // The parameter list of the last MODE SELECT(10).
  Bytes LastParameterList() const {
    for (auto c = fake_.commands().rbegin(); c != fake_.commands().rend(); ++c) {
      if (c->cdb[0] == 0x55) {
        return c->dataOut;
      }
    }
    return {};
  }

  Dev_ATAPIRecorder recorder_{manager_};
};

// A unit that reports only its maximum write speed is offered that speed and
// the standard ones below it; one that names no write speed, the list units
// of this kind always had.
TEST_F(AtapiRecorderTest, WithoutSpeedDescriptorsSpeedsFollowTheMaximumWriteSpeed) {
  struct Case {
    uint16_t kbps;
    std::vector<int32_t> speeds;
    int32_t code;
  };
  const Case cases[] = {
      {176, {1}, 0},
      {352, {1, 2}, 1},
      {704, {1, 2, 4}, 2},
      {1056, {1, 2, 4, 6}, 6},
      {1408, {1, 2, 4, 8}, 8},
      // Units round the figure of a speed their own way.
      {1411, {1, 2, 4, 8}, 8},
      {700, {1, 2, 4}, 3},
      {7040, {1, 2, 4, 8, 12, 16, 24, 32, 40}, 40},
      // Speeds that no code of their own names are their own code.
      {7392, {1, 2, 4, 8, 12, 16, 24, 32, 40, 42}, 42},
      {1584, {1, 2, 4, 8, 9}, 9},
      {9152, {1, 2, 4, 8, 12, 16, 24, 32, 40, 48, 52}, 52},
      {0, {1, 2, 4, 6}, 2},
      {0xFFFF, {1, 2, 4, 6}, 372},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kbps);
    fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(0x10, {Page2A(4224, 4224, c.kbps, 176)})));
    EXPECT_EQ(ListOf(recorder_.GetWriteSpeeds()), c.speeds);
    EXPECT_EQ(recorder_.GetMaxReadSpeed(), c.code);
  }
  fake_.Standing(0x5A, ScsiAnswer::Check(5, 0x24, 0));
  EXPECT_EQ(ListOf(recorder_.GetWriteSpeeds()), std::vector<int32_t>{});
  EXPECT_EQ(recorder_.GetMaxReadSpeed(), 0);
}

// Page 2A with its write speed descriptors, fastest first as units list
// them; `stated` is the count the page gives for them.
Bytes Page2AWithDescriptors(uint16_t maxWrite, const std::vector<uint16_t>& kbps, size_t stated) {
  Bytes page(32 + 4 * kbps.size(), 0);
  page[0] = 0x2A;
  page[1] = static_cast<uint8_t>(page.size() - 2);
  devlib::PutBE16(&page[18], maxWrite);
  devlib::PutBE16(&page[30], static_cast<uint32_t>(stated));
  for (size_t i = 0; i < kbps.size(); ++i) {
    devlib::PutBE16(&page[32 + 4 * i + 2], kbps[i]);
  }
  return page;
}

// The speeds offered are the unit's own, so that the speed chosen is never
// one the unit lacks and replaces by its next lower one.
TEST_F(AtapiRecorderTest, SpeedsAreTheOnesTheUnitReports) {
  struct Case {
    const char* what;
    uint16_t maxWrite;
    std::vector<uint16_t> kbps;
    size_t stated;
    std::vector<int32_t> speeds;
  };
  const Case cases[] = {
      {"a 52x unit's figures",
       9173,
       {9173, 8467, 7056, 5645, 4234, 2822, 1411, 706},
       8,
       {4, 8, 16, 24, 32, 40, 48, 52}},
      {"a speed listed for two ways of turning", 4234, {4234, 4234, 2822, 2822}, 4, {16, 24}},
      {"a count past the page", 2822, {2822, 1411}, 9, {8, 16}},
      {"a count short of the page", 2822, {2822, 1411}, 1, {16}},
      {"figures that are no CD write speed", 4234, {0xFFFF, 17424, 4234, 40}, 4, {24}},
      {"no descriptor counted", 2822, {1411}, 0, {1, 2, 4, 8, 12, 16}},
      {"descriptors naming nothing", 1411, {0, 0}, 2, {1, 2, 4, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(
                             0x10, {Page2AWithDescriptors(c.maxWrite, c.kbps, c.stated)})));
    EXPECT_EQ(ListOf(recorder_.GetWriteSpeeds()), c.speeds);
  }
}

// A page full of descriptors, every one another speed: each is offered, and
// the list still ends.
TEST_F(AtapiRecorderTest, EverySpeedAPageCanCarryIsOffered) {
  std::vector<uint16_t> kbps;
  std::vector<int32_t> expected;
  for (uint16_t factor = 56; factor >= 1; --factor) {
    kbps.push_back(static_cast<uint16_t>(factor * 176));
    expected.insert(expected.begin(), factor);
  }
  const Bytes page = Page2AWithDescriptors(56 * 176, kbps, kbps.size());
  ASSERT_EQ(page.size(), 256u);
  fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(0x10, {page})));
  EXPECT_EQ(ListOf(recorder_.GetWriteSpeeds()), expected);
}

// 99 and any factor too large for the field ask for the unit's maximum; 0
// names no speed and sends nothing.
TEST_F(AtapiRecorderTest, SetSpeedAsks177KilobytesAFactor) {
  fake_.Standing(0xBB, ScsiAnswer::Ok());
  EXPECT_TRUE(recorder_.SetSpeed(99));
  EXPECT_TRUE(recorder_.SetSpeed(4));
  EXPECT_TRUE(recorder_.SetSpeed(52));
  EXPECT_TRUE(recorder_.SetSpeed(400));
  EXPECT_FALSE(recorder_.SetSpeed(0));
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("BB 00 FF FF FF FF 00 00 00 00 00 00"),
                              Hex("BB 00 02 C4 02 C4 00 00 00 00 00 00"),
                              Hex("BB 00 23 F4 23 F4 00 00 00 00 00 00"),
                              Hex("BB 00 FF FF FF FF 00 00 00 00 00 00"),
                          }));
}

TEST_F(AtapiRecorderTest, ConfigurationFromPages2AAnd05) {
  struct Case {
    uint16_t currentWrite;
    uint16_t code;
  };
  const Case cases[] = {{176, 0}, {352, 1}, {704, 2}, {1056, 6}, {1408, 8}, {528, 3}, {7392, 42}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.currentWrite);
    fake_.Push(ScsiAnswer::Ok(ModeData10(0x12, {Page2A(4224, 4224, 1408, c.currentWrite)})));
    fake_.Push(ScsiAnswer::Ok(ModeData10(0x12, {Page05(0x11, 0xC0, 0, 0)})));
    CwConfig config;
    ASSERT_EQ(recorder_.GetConfig(0, config), kStatusOk);
    EXPECT_EQ(config.speed, c.code);
    EXPECT_EQ(config.testWrite, 1);
    // Only the low nibble of the medium type counts: 0x12 reads as 2.
    EXPECT_EQ(std::vector<uint8_t>(config.mediumFlags, config.mediumFlags + 4),
              (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(config.trackMode, 1);
  }

  // A page 2A too short for the current write speed gives speed code 0.
  Bytes shortPage = Page2A(4224, 4224, 1408, 1408);
  shortPage.resize(20);
  shortPage[1] = 18;
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {shortPage, Page05(0x01, 0, 0, 0)})));
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page05(0x01, 0, 0, 0)})));
  CwConfig config;
  ASSERT_EQ(recorder_.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, 0);
  EXPECT_EQ(config.testWrite, 0);

  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page2A(4224, 4224, 1408, 1408)})));
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page2A(4224, 4224, 1408, 1408)})));
  EXPECT_EQ(recorder_.GetConfig(0, config), kStatusFailed);
}

// Once a speed is chosen, the configuration carries that factor whatever
// page 2A shows: here the unit runs 48x for the 52x asked, and the next
// configuration must ask for 52x again, not for what the unit picked.
TEST_F(AtapiRecorderTest, AChosenSpeedOutlastsTheConfiguration) {
  fake_.Standing(0xBB, ScsiAnswer::Ok());
  fake_.Standing(0x55, ScsiAnswer::Ok());
  fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(
                           0x10, {Page2A(4224, 4224, 8448, 8448), Page05(0x01, 0, 0, 0)})));
  CwConfig config;
  // Before any choice the unit's own current speed is the one kept.
  ASSERT_EQ(recorder_.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(config.speed, 48);
  config.speed = devlib::kSpeedUnknown;
  fake_.ClearLog();
  ASSERT_EQ(recorder_.SetConfig(config, 0), kStatusOk);
  EXPECT_EQ(fake_.commands().front().cdb[0], 0x5A);  // no SET CD SPEED at all

  for (uint16_t factor : {52, 99, 3}) {
    SCOPED_TRACE(factor);
    ASSERT_TRUE(recorder_.SetSpeed(factor));
    ASSERT_EQ(recorder_.GetConfig(0, config), kStatusOk);
    EXPECT_EQ(devlib::FactorOfSpeedCode(config.speed), factor);
    fake_.ClearLog();
    ASSERT_EQ(recorder_.SetConfig(config, 0), kStatusOk);
    config.speed = devlib::kSpeedUnknown;
    ASSERT_EQ(recorder_.SetConfig(config, 0), kStatusOk);
    const uint16_t kbps = factor == 99 ? 0xFFFF : factor * 177;
    int speedCommands = 0;
    for (const Bytes& cdb : fake_.Cdbs()) {
      if (cdb[0] == 0xBB) {
        ++speedCommands;
        EXPECT_EQ(devlib::GetBE16(&cdb[2]), kbps);
        EXPECT_EQ(devlib::GetBE16(&cdb[4]), kbps);
      }
    }
    EXPECT_EQ(speedCommands, 2);
  }
}

TEST_F(AtapiRecorderTest, SetConfigSendsAFreshWriteParametersPage) {
  fake_.Standing(0xBB, ScsiAnswer::Ok());
  fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(0x10, {Page05(0x11, 0x04, 8, 0)})));
  fake_.Standing(0x55, ScsiAnswer::Ok());
  CwConfig config;
  config.speed = 8;
  config.testWrite = 1;
  config.blockSize = 2352;
  ASSERT_EQ(recorder_.SetConfig(config, 0), kStatusOk);
  // The test write is read back from the unit's page 05 after the page.
  ASSERT_EQ(fake_.commands().size(), 4u);
  EXPECT_EQ(fake_.commands()[3].cdb[0], 0x5A);
  EXPECT_EQ(fake_.commands()[3].cdb[2] & 0x3F, 0x05);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("BB 00 05 88 05 88 00 00 00 00 00 00"));
  EXPECT_EQ(fake_.commands()[2].cdb, Hex("55 10 00 00 00 00 00 00 3C 00"));
  EXPECT_EQ(fake_.commands()[2].direction, SRB_DIR_OUT);
  EXPECT_EQ(fake_.commands()[2].dataOut, Hex("00 00 00 00 00 00 00 00"
                                             "05 32 11 00 00 00 00 00 00 00 00 00 00 00 00 96"
                                             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                             "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                             "00 00 00 00"));
  EXPECT_EQ(recorder_.CurrentBlockSize(), 2352);

  config.testWrite = 0;
  config.speed = 0;
  fake_.ClearLog();
  ASSERT_EQ(recorder_.SetConfig(config, 0), kStatusOk);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("BB 00 00 B1 00 B1 00 00 00 00 00 00"));
  EXPECT_EQ(LastParameterList()[10], 0x01);

  // Without page 05 nothing is selected.
  fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(0x10, {Page2A(176, 176, 176, 176)})));
  fake_.ClearLog();
  EXPECT_EQ(recorder_.SetConfig(config, 0), kStatusFailed);
  EXPECT_TRUE(LastParameterList().empty());
}

// MODE SELECT hands page 05 back at the length the unit reports for its own
// page: a unit that checks it refuses any other.
TEST_F(AtapiRecorderTest, WriteParametersGoBackAtTheUnitsPageLength) {
  struct Case {
    const char* name;
    uint8_t unitLength;  // page length byte of the unit's page 05
    uint8_t listLength;  // MODE SELECT parameter list length
  };
  const Case cases[] = {
      {"MMC page", 0x32, 0x3C},
      {"longer page of a newer unit", 0x36, 0x40},
      {"shorter page of an older unit", 0x30, 0x3A},
  };
  fake_.Standing(0xBB, ScsiAnswer::Ok());
  fake_.Standing(0x55, ScsiAnswer::Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes unitPage(c.unitLength + 2u, 0);
    unitPage[0] = 0x85;
    unitPage[1] = c.unitLength;
    unitPage[2] = 0x01;
    unitPage[c.unitLength + 1u] = 0x7E;  // the unit's last byte
    const Bytes modeData = ModeData10(0x10, {Page2A(4224, 4224, 1408, 1408), unitPage});

    fake_.Standing(0x5A, ScsiAnswer::Ok(modeData));
    fake_.ClearLog();
    CwConfig config;
    config.speed = 2;
    ASSERT_EQ(recorder_.SetConfig(config, 0), kStatusOk);
    Bytes fresh(c.unitLength + 2u, 0);
    fresh[0] = 0x05;
    fresh[1] = c.unitLength;
    fresh[2] = 0x01;
    fresh[15] = 150;
    Bytes expected(8, 0);
    expected.insert(expected.end(), fresh.begin(), fresh.end());
    EXPECT_EQ(fake_.commands().back().cdb[8], c.listLength);
    EXPECT_EQ(LastParameterList(), expected);

    fake_.ClearLog();
    ASSERT_EQ(recorder_.WriteTrack(4, 15, 1, 0, 0, 1000, 0, 1), kStatusOk);
    const Bytes sent = LastParameterList();
    EXPECT_EQ(fake_.commands().back().cdb[8], c.listLength);
    ASSERT_EQ(sent.size(), c.listLength);
    EXPECT_EQ(sent[9], c.unitLength);
    EXPECT_EQ(sent.back(), 0x7E);
  }
}

TEST_F(AtapiRecorderTest, FirstWriteAddressFromTrackFF) {
  struct Case {
    const char* name;
    ScsiAnswer answer;
    int32_t address;
  };
  const Case cases[] = {
      {"blank", ScsiAnswer::Ok(TrackInformation(0, 359849)), 0},
      {"appendable", ScsiAnswer::Ok(TrackInformation(23456, 300000)), 23456},
      {"closed", ScsiAnswer::Ok(TrackInformation(23456, 0)), -1},
      {"illegal mode for this track", ScsiAnswer::Check(5, 0x64, 0), 0},
      {"no medium", ScsiAnswer::Check(2, 0x3A, 0), -1},
      {"answer too short for the fields",
       ScsiAnswer::Ok(Hex("00 0A 00 00 00 00 00 00 00 00 00 00")), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearLog();
    fake_.Push(c.answer);
    EXPECT_EQ(recorder_.FirstWriteAdress(4, 1, 100, 0), c.address);
    EXPECT_EQ(fake_.Cdbs(), std::vector<Bytes>{Hex("52 01 00 00 00 FF 00 00 1C 00")});
  }
}

TEST_F(AtapiRecorderTest, FreeBlocksFromDiscInformation) {
  struct Case {
    const char* name;
    Bytes discInformation;
    ScsiAnswer trackInformation;
    uint32_t free;
  };
  const Case cases[] = {
      {"blank 80 minutes", DiscInformation(0, 79, 59, 74), ScsiAnswer::Ok(TrackInformation(0, 1)),
       359849},
      {"appendable", DiscInformation(1, 74, 0, 0), ScsiAnswer::Ok(TrackInformation(20000, 1)),
       332850 - 20000},
      {"next address unknown", DiscInformation(1, 74, 0, 0), ScsiAnswer::Check(2, 0x3A, 0), 0},
      {"next address past the lead-out", DiscInformation(1, 10, 0, 0),
       ScsiAnswer::Ok(TrackInformation(50000, 1)), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok(c.discInformation));
    fake_.Push(c.trackInformation);
    EXPECT_EQ(recorder_.GetFreeBlocks(), c.free);
    ASSERT_EQ(fake_.commands().size(), 2u);
    EXPECT_EQ(fake_.commands()[0].cdb, Hex("51 00 00 00 00 00 00 00 20 00"));
    EXPECT_EQ(fake_.commands()[0].length, 32u);
  }

  // A complete disc, no answer or one without the lead-out field needs no next writable address.
  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Ok(DiscInformation(2, 79, 59, 74)));
  EXPECT_EQ(recorder_.GetFreeBlocks(), 0u);
  fake_.Push(ScsiAnswer::Check(2, 0x3A, 0));
  EXPECT_EQ(recorder_.GetFreeBlocks(), 0u);
  Bytes shortAnswer = DiscInformation(0, 79, 59, 74);
  devlib::PutBE16(shortAnswer.data(), 20);  // ends before the lead-out field
  fake_.Push(ScsiAnswer::Ok(shortAnswer));
  EXPECT_EQ(recorder_.GetFreeBlocks(), 0u);
  EXPECT_EQ(fake_.commands().size(), 3u);
}

TEST_F(AtapiRecorderTest, WriteParametersPageForEachTrackType) {
  struct Case {
    const char* name;
    uint8_t kind;
    uint8_t mode;
    uint8_t flag;
    uint8_t byte3;
    uint8_t blockType;
    uint8_t sessionFormat;  // the unit's page holds 0x10
  };
  const Case cases[] = {
      {"audio, first track", 4, 15, 1, 0xC0, 0, 0x00},
      {"audio, later track", 4, 15, 2, 0xC0, 0, 0x10},
      {"mode 1", 0, 1, 2, 0xC4, 8, 0x00},
      {"mode 2", 0, 2, 2, 0xC4, 10, 0x20},
      {"mode 3, first track", 0, 3, 1, 0xC4, 12, 0x20},
      {"mode 3, later track", 0, 3, 2, 0xC4, 12, 0x10},
  };
  Bytes unitPage = Page05(0x42, 0x04, 8, 0x10);
  devlib::PutBE32(&unitPage[10], 16);  // a packet size left over
  unitPage[20] = 0x5A;                 // a byte of the unit's own
  fake_.Standing(0x55, ScsiAnswer::Ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page2A(4224, 4224, 1408, 1408)})));
    fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page05(0x11, 0, 0, 0)})));  // test write on
    fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {unitPage})));
    fake_.Push(ScsiAnswer::Ok());                                           // the page
    fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page05(0x11, 0, 0, 0)})));  // read back
    ASSERT_EQ(recorder_.WriteTrack(c.kind, c.mode, c.flag, 0, 0, 1000, 0, 1), kStatusOk);
    ASSERT_EQ(fake_.commands().size(), 5u);
    EXPECT_EQ(fake_.commands()[3].cdb, Hex("55 10 00 00 00 00 00 00 3C 00"));
    Bytes expected(8, 0);
    Bytes page = unitPage;
    page[0] = 0x05;  // no page-saveable bit in MODE SELECT
    page[2] = 0x11;
    page[3] = c.byte3;
    page[4] = c.blockType;
    page[8] = c.sessionFormat;
    devlib::PutBE32(&page[10], 0);
    devlib::PutBE16(&page[14], 150);
    expected.insert(expected.end(), page.begin(), page.end());
    EXPECT_EQ(fake_.commands()[3].dataOut, expected);
  }
}

TEST_F(AtapiRecorderTest, WriteTrackFailsWithoutItsPages) {
  fake_.Push(ScsiAnswer::Check(2, 0x3A, 0));
  EXPECT_EQ(recorder_.WriteTrack(4, 15, 1, 0, 0, 1000, 0, 1), kStatusFailed);
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page2A(4224, 4224, 1408, 1408)})));
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page05(0x01, 0, 0, 0)})));
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page2A(4224, 4224, 1408, 1408)})));
  EXPECT_EQ(recorder_.WriteTrack(4, 15, 1, 0, 0, 1000, 0, 1), kStatusFailed);
  for (const auto& c : fake_.commands()) {
    EXPECT_NE(c.cdb[0], 0x55);
  }
}

TEST_F(AtapiRecorderTest, BlocksGoOutWithWrite12) {
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(recorder_.Write_1(0x12345, 27, 1, 2352), kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 1u);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("AA 00 00 01 23 45 00 00 00 1B 00 00"));
  EXPECT_EQ(fake_.commands()[0].direction, SRB_DIR_OUT);
  EXPECT_EQ(fake_.commands()[0].length, 27u * 2352u);

  fake_.Push(ScsiAnswer::Check(3, 0x0C, 0x09));
  EXPECT_EQ(recorder_.Write_1(0x12345 + 27, 27, 0, 2352), kStatusFailed);
  EXPECT_EQ(recorder_.GetErrorText(), "Medium Error! (support info: aa, 0c, 09 )");
}

TEST_F(AtapiRecorderTest, FlushSynchronisesTwiceAndReportsTheSecond) {
  fake_.Push(ScsiAnswer::Check(2, 0x04, 0x08));
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(recorder_.Flush(1, 1, 3, 1000, 4, 1), kStatusOk);
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Check(3, 0x0C, 0x00));
  EXPECT_EQ(recorder_.Flush(1, 1, 3, 1000, 4, 1), kStatusFailed);
  EXPECT_EQ(fake_.Cdbs(), std::vector<Bytes>(4, Hex("35 00 00 00 00 00 00 00 00 00")));
}

class AtapiFixationTest : public AtapiRecorderTest {
 protected:
  size_t CountOf(uint8_t opcode) const {
    size_t n = 0;
    for (const auto& c : fake_.commands()) {
      n += c.cdb[0] == opcode ? 1 : 0;
    }
    return n;
  }
};

TEST_F(AtapiFixationTest, ClosesTheSessionAndWaitsAtLeastTwoMinutes) {
  fake_.Push(ScsiAnswer::Check(2, 0x04, 0x08));  // long write in progress
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Ok());  // CLOSE SESSION
  fake_.Push(ScsiAnswer::Check(2, 0x04, 0x07));
  fake_.Push(ScsiAnswer::Ok());
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(recorder_.Fixation(4, 15, 8, 3), kStatusOk);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("00 00 00 00 00 00"),
                              Hex("00 00 00 00 00 00"),
                              Hex("5B 00 02 00 00 03 00 00 00 00"),
                              Hex("00 00 00 00 00 00"),
                              Hex("00 00 00 00 00 00"),
                          }));
  // Two 5-second steps before the close; 120 s from the close, then two
  // 20-second steps.
  EXPECT_EQ(clock_.NowMs() - start, 10000u + 120000u + 40000u);
}

TEST_F(AtapiFixationTest, AFailedCloseIsReportedWithoutWaiting) {
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Check(5, 0x2C, 0x00));
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(recorder_.Fixation(4, 15, 0, 1), kStatusFailed);
  EXPECT_EQ(recorder_.GetErrorText(), "Illegal Request! (support info: 5b, 2c, 00 )");
  EXPECT_EQ(clock_.NowMs() - start, 5000u);
  EXPECT_EQ(fake_.commands().size(), 2u);
}

TEST_F(AtapiFixationTest, AUnitThatNeverBecomesReadyEndsTheWaitWithAnError) {
  fake_.Standing(0x00, ScsiAnswer::Check(2, 0x04, 0x01));
  const uint64_t start = clock_.NowMs();
  EXPECT_EQ(recorder_.Fixation(4, 15, 0, 1), kStatusFailed);
  EXPECT_EQ(recorder_.GetErrorText(),
            "Unit not ready after 10 minutes: Not Ready! (support info: 00, 04, 01 )");
  EXPECT_EQ(CountOf(0x5B), 0u);
  EXPECT_GE(clock_.NowMs() - start, 10u * 60 * 1000);
  EXPECT_LT(clock_.NowMs() - start, 11u * 60 * 1000);

  // The same after the close.
  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Ok());
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(recorder_.Fixation(4, 15, 0, 1), kStatusFailed);
  EXPECT_EQ(CountOf(0x5B), 1u);
  EXPECT_EQ(recorder_.GetErrorText(),
            "Unit not ready after 10 minutes: Not Ready! (support info: 00, 04, 01 )");
}

}  // namespace
}  // namespace devlib_test
