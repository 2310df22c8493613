/*
 * Scripts the answers of a fake drive, calls the device methods against it, and compares both the
 * command bytes that went out and the values that came back. A pushed answer serves one command in
 * the order of pushing, while a standing answer serves each command with its opcode, so a test has
 * to queue its answers before the call that uses them. The log of sent commands grows until it is
 * cleared, which is why loops that look at the first entry clear it on each round. Data answers
 * land in the transfer buffer of the device, and results that are pointers point into it.
 */
#include "engine/devlib/models/dev_atapi_rom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/devlib/models/shared_bodies.h"
#include "tests/devlib/atapi_test_support.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {
namespace {

using devlib::CwConfig;
using devlib::CwLayout;
using devlib::Dev_ATAPIROM;
using devlib::kStatusFailed;
using devlib::kStatusOk;

// Opens the device before each test body. The bench base is built before rom_ and destroyed after
// it, so the manager_ handed to the device outlives it.
class AtapiRomTest : public DeviceBench {
 protected:
  // Peripheral type 5 is the SCSI code for a CD-ROM unit. A failed assertion here keeps the test
  // body from running on a device that never opened.
  void SetUp() override { ASSERT_TRUE(Open(rom_, InquiryData(5, "NOBODY", "CD-ROM 24X"))); }

  Dev_ATAPIROM rom_{manager_};
};

// The expected offset is header length plus block descriptor length plus the sizes of the pages in
// front. For the second page in the chain that is 8 + 52 = 60, and with a descriptor it is 4 + 8 =
// 12 or 8 + 8 = 16.
TEST_F(AtapiRomTest, ModeSensePageFindsThePageWhereverTheUnitPutsIt) {
  const Bytes page = Page2A(4224, 4224, 0, 0);
  Bytes sixByteHeader = {0, 0, 0, 0};
  sixByteHeader.insert(sixByteHeader.end(), page.begin(), page.end());
  // Byte 3 of a six-byte style header holds the block descriptor length, here 8, so the page
  // starts at 4 + 8 = 12.
  Bytes behindDescriptor = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 8, 0};
  behindDescriptor.insert(behindDescriptor.end(), page.begin(), page.end());
  // An MMC header announcing an eight-byte block descriptor of 2048-byte
  // blocks, as SCSI units answer when block descriptors are not disabled.
  Bytes mmcWithDescriptor = ModeData10(0x10, {page}, Hex("00 00 00 00 00 00 08 00"));
  // ModeData10 leaves the descriptor length in bytes 6 and 7 at zero even when it is given a
  // prefix, so it has to be patched in by hand.
  mmcWithDescriptor[7] = 8;
  struct Case {
    const char* name;
    Bytes answer;
    uint8_t code;
    size_t offset;
  };
  // Page05 stores its code as 0x85. The lookup for 0x05 succeeds only if the top bit is masked off
  // before comparing.
  const Case cases[] = {
      {"MMC header", ModeData10(0x10, {page}), 0x2A, 8},
      {"second in the chain", ModeData10(0x10, {Page05(1, 4, 8, 0), page}), 0x2A, 60},
      {"page-saveable bit", ModeData10(0x10, {Page05(1, 4, 8, 0)}), 0x05, 8},
      {"six-byte style header", sixByteHeader, 0x2A, 4},
      {"block descriptor behind a six-byte style header", behindDescriptor, 0x2A, 12},
      {"block descriptor behind an MMC header", mmcWithDescriptor, 0x2A, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok(c.answer));
    EXPECT_EQ(rom_.ModeSensePage(c.code), rom_.TransferBuffer() + c.offset);
    ASSERT_EQ(fake_.commands().size(), 1u);
    // Bytes 7 and 8 carry the allocation length, 0x1C00 = 7168, which must match the length of the
    // transfer checked below.
    Bytes cdb = Hex("5A 00 00 00 00 00 00 1C 00 00");
    cdb[2] = c.code;
    EXPECT_EQ(fake_.commands()[0].cdb, cdb);
    EXPECT_EQ(fake_.commands()[0].direction, SRB_DIR_IN);
    EXPECT_EQ(fake_.commands()[0].length, 7168u);
  }
}

TEST_F(AtapiRomTest, ModeSensePageFailsWithoutThePage) {
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {Page05(1, 4, 8, 0)})));
  EXPECT_EQ(rom_.ModeSensePage(0x2A), nullptr);
  EXPECT_EQ(rom_.GetErrorText(), "Mode page 2A not found");

  // Pages are only looked for in the first 500 bytes of the answer.
  Bytes filler(256, 0);
  // The filler is a well-formed page, 2 bytes of page header and 254 of content, so the search can
  // step over it. Two of them put page 2A at 8 + 256 + 256 = 520, beyond the searched range
  // although it did arrive.
  filler[0] = 0x01;
  filler[1] = 254;
  fake_.Push(ScsiAnswer::Ok(ModeData10(0x10, {filler, filler, Page2A(176, 176, 0, 0)})));
  EXPECT_EQ(rom_.ModeSensePage(0x2A), nullptr);

  // Sense key 5 with code 24 is an illegal request for an invalid field. The text is built from
  // the opcode 5A and the two sense code bytes, so it replaces the "not found" message of the
  // earlier failure.
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0));
  EXPECT_EQ(rom_.ModeSensePage(0x2A), nullptr);
  EXPECT_EQ(rom_.GetErrorText(), "Illegal Request! (support info: 5a, 24, 00 )");
}

TEST_F(AtapiRomTest, SpeedsFollowTheMaximumReadSpeed) {
  struct Case {
    uint16_t kbps;
    std::vector<int32_t> speeds;
    int32_t code;
  };
  // One speed step is 176 kB/s. Only exactly 176, 352 and 704 shorten the list; 528 is less than
  // 704 and still gives the full one, as does 0. The code is 0, 1, 2 or 6 for a fastest speed of
  // 1, 2, 4 or 6.
  const Case cases[] = {
      {176, {1}, 0},          {352, {1, 2}, 1},        {704, {1, 2, 4}, 2},
      {528, {1, 2, 4, 6}, 6}, {4224, {1, 2, 4, 6}, 6}, {0, {1, 2, 4, 6}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kbps);
    // The write speeds of the page are no concern of a reading unit.
    fake_.Standing(0x5A, ScsiAnswer::Ok(ModeData10(0x10, {Page2A(c.kbps, 176, 1408, 1408)})));
    EXPECT_EQ(ListOf(rom_.GetWriteSpeeds()), c.speeds);
    EXPECT_EQ(rom_.GetMaxReadSpeed(), c.code);
  }
  // Without the page the list is empty, yet the speed code is 0, the same as for a single-speed
  // unit. A caller can't tell the two apart by the code.
  fake_.Standing(0x5A, ScsiAnswer::Check(5, 0x24, 0));
  EXPECT_EQ(ListOf(rom_.GetWriteSpeeds()), std::vector<int32_t>{});
  EXPECT_EQ(rom_.GetMaxReadSpeed(), 0);
}

// A factor too large for the field asks for the fastest reading; 0 names no
// speed and sends nothing.
TEST_F(AtapiRomTest, SetSpeedNeverAsksForMoreThanFourFoldWriting) {
  fake_.Standing(0xBB, ScsiAnswer::Ok());
  EXPECT_TRUE(rom_.SetSpeed(2));
  EXPECT_TRUE(rom_.SetSpeed(4));
  EXPECT_TRUE(rom_.SetSpeed(8));
  EXPECT_TRUE(rom_.SetSpeed(4096));
  EXPECT_FALSE(rom_.SetSpeed(0));
  // Bytes 2 and 3 are the read speed and bytes 4 and 5 the write speed, at 176 kB/s per factor.
  // Factor 8 reads at 1408 = 0x0580 while writing stays at 704 = 0x02C0. Factor 4096 would need
  // 720896, which does not fit 16 bits, so the read field becomes FFFF. Four entries for five
  // calls show that factor 0 sent nothing.
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("BB 00 01 60 01 60 00 00 00 00 00 00"),
                              Hex("BB 00 02 C0 02 C0 00 00 00 00 00 00"),
                              Hex("BB 00 05 80 02 C0 00 00 00 00 00 00"),
                              Hex("BB 00 FF FF 02 C0 00 00 00 00 00 00"),
                          }));
  fake_.Standing(0xBB, ScsiAnswer::Check(5, 0x24, 0));
  EXPECT_FALSE(rom_.SetSpeed(1));
}

TEST_F(AtapiRomTest, ConfigurationFromTheCapabilitiesPage) {
  struct Case {
    uint8_t mediumType;
    std::vector<uint8_t> flags;
    int16_t trackMode;
  };
  // The medium type byte of the mode header alone decides the flags and the track mode here, since
  // the page is the same in each case.
  const Case cases[] = {
      {1, {1, 0, 1, 1}, 1}, {2, {1, 1, 1, 1}, 1}, {4, {1, 0, 1, 1}, 2}, {5, {1, 0, 0, 1}, 1},
      {6, {1, 1, 0, 1}, 1}, {8, {1, 0, 0, 1}, 2}, {9, {0, 0, 0, 1}, 0}, {0x12, {0, 1, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mediumType));
    fake_.Push(ScsiAnswer::Ok(ModeData10(c.mediumType, {Page2A(4224, 352, 0, 0)})));
    CwConfig config;
    ASSERT_EQ(rom_.GetConfig(0, config), kStatusOk);
    EXPECT_EQ(std::vector<uint8_t>(config.mediumFlags, config.mediumFlags + 4), c.flags);
    EXPECT_EQ(config.trackMode, c.trackMode);
    // The current speed of 352 kB/s is twice 176 and so becomes code 1; the maximum of 4224 would
    // have given 6.
    EXPECT_EQ(config.speed, 1);  // from the current read speed
    EXPECT_EQ(config.pauseSeconds, 2);
    // No block size has been set on this device yet, so this is its initial value, not something
    // read from the answer.
    EXPECT_EQ(config.blockSize, 2048);
  }
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0));
  CwConfig config;
  EXPECT_EQ(rom_.GetConfig(0, config), kStatusFailed);
}

TEST_F(AtapiRomTest, SetConfigKeepsTheBlockSizeAndSetsTheSpeedOfTheCode) {
  fake_.Standing(0xBB, ScsiAnswer::Ok());
  CwConfig config;
  config.blockSize = 2352;
  // Codes 0, 1, 2 and 6 stand for factors 1, 2, 4 and 6, the reverse of what GetConfig reports.
  // Code 8 is treated like 6: 6 * 176 = 1056 = 0x0420 for reading, with writing held at 0x02C0.
  for (const uint16_t code : {0, 1, 2, 6, 8}) {
    config.speed = code;
    EXPECT_EQ(rom_.SetConfig(config, 0), kStatusOk);
  }
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("BB 00 00 B0 00 B0 00 00 00 00 00 00"),
                              Hex("BB 00 01 60 01 60 00 00 00 00 00 00"),
                              Hex("BB 00 02 C0 02 C0 00 00 00 00 00 00"),
                              Hex("BB 00 04 20 02 C0 00 00 00 00 00 00"),
                              Hex("BB 00 04 20 02 C0 00 00 00 00 00 00"),
                          }));
  EXPECT_EQ(rom_.CurrentBlockSize(), 2352);
  // The mode answer says nothing of 2352, so the size read back must come from the device object,
  // where SetConfig stored it.
  fake_.Push(ScsiAnswer::Ok(ModeData10(1, {Page2A(4224, 352, 0, 0)})));
  CwConfig read;
  ASSERT_EQ(rom_.GetConfig(0, read), kStatusOk);
  EXPECT_EQ(read.blockSize, 2352);

  fake_.Standing(0xBB, ScsiAnswer::Check(2, 0x3A, 0));
  EXPECT_EQ(rom_.SetConfig(config, 0), kStatusFailed);
}

TEST_F(AtapiRomTest, ReadSectorsByBlockSize) {
  struct Case {
    uint16_t size;
    Bytes cdb;
    uint32_t length;
  };
  // Plain 2048-byte sectors go through READ(10), the other sizes through READ CD, where byte 9
  // selects the parts of the sector: 58 is subheader, user data and EDC/ECC, F8 the whole sector,
  // 10 user data alone. For 2324 the drive sends 4 more bytes per sector, so the transfer must be
  // sized with 2328.
  const Case cases[] = {
      {2048, Hex("28 00 00 00 10 00 00 00 02 00"), 4096},
      {2336, Hex("BE 00 00 00 10 00 00 00 02 58 00 00"), 4672},
      {2352, Hex("BE 00 00 00 10 00 00 00 02 F8 00 00"), 4704},
      {2324, Hex("BE 00 00 00 10 00 00 00 02 10 00 00"), 2 * 2328},
      {2340, Hex("BE 00 00 00 10 00 00 00 02 00 00 00"), 4680},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok());
    EXPECT_EQ(rom_.ReadSectors(0x1000, 2, c.size), kStatusOk);
    ASSERT_EQ(fake_.commands().size(), 1u);
    EXPECT_EQ(fake_.commands()[0].cdb, c.cdb);
    EXPECT_EQ(fake_.commands()[0].length, c.length);
  }
  fake_.Push(ScsiAnswer::Check(3, 0x11, 0));
  EXPECT_EQ(rom_.ReadSectors(0, 1, 2352), kStatusFailed);
}

// Form-2 sectors come with their EDC; every sector's user data must survive
// the packing, the last one's included.
TEST_F(AtapiRomTest, Form2ReadsPackTheUserDataOfEverySector) {
  // Three sectors make the packing distance grow: the second moves down by 4 bytes and the third
  // by 8.
  constexpr int kSectors = 3;
  Bytes records;
  for (int i = 0; i < kSectors; ++i) {
    // Each sector gets its own fill value and the EDC a different one, so a leftover EDC byte or a
    // shifted sector shows up at once.
    records.insert(records.end(), 2324, static_cast<uint8_t>(i + 1));
    records.insert(records.end(), 4, 0xEE);
  }
  fake_.Push(ScsiAnswer::Ok(records));
  ASSERT_EQ(rom_.ReadSectors(100, kSectors, 2324), kStatusOk);
  const uint8_t* data = rom_.TransferBuffer();
  for (int i = 0; i < kSectors; ++i) {
    for (int at = 0; at < 2324; ++at) {
      // A fatal check stops at the first wrong byte instead of reporting thousands.
      ASSERT_EQ(data[i * 2324 + at], i + 1) << "sector " << i << " byte " << at;
    }
  }
}

TEST_F(AtapiRomTest, CddaReadsThroughReadCdAndTakeRecoveredErrors) {
  // Sense key 1 is a recovered error: the data did arrive, so the read counts as good. Key 3, a
  // medium error, fails further down.
  fake_.Push(ScsiAnswer::Check(1, 0x17, 0));
  EXPECT_EQ(rom_.ReadCDDA(150, 10, 0), kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 1u);
  // LBA 150 is 0x96, the count 10 is 0x0A, and 04 in byte 1 asks for audio sectors only. At 2352
  // bytes each the transfer is 23520 bytes.
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("BE 04 00 00 00 96 00 00 0A 10 00 00"));
  EXPECT_EQ(fake_.commands()[0].length, 23520u);
  fake_.Push(ScsiAnswer::Check(3, 0x11, 0));
  EXPECT_EQ(rom_.ReadCDDA(150, 10, 0), kStatusFailed);
}

// Full-TOC descriptor: session, ADR/control, TNO, POINT, then PMIN at byte 8.
Bytes FullTocEntry(uint8_t session, uint8_t point, uint8_t pmin) {
  // With point A0 or A1 the PMIN byte holds the first or last track number of the session, not a
  // time.
  return {session, 0x10, 0, point, 0, 0, 0, 0, pmin, 0, 0};
}

// Three commands are expected: the session query, the full TOC in one form, and the other form
// once that is refused.
TEST_F(AtapiRomTest, SessionNumbersFromTheFullToc) {
  Bytes sessions = Hex("00 0A 01 02 00 14 03 00 00 00 30 00");
  Bytes toc = {0, 0, 1, 2};
  // Session 1 spans tracks 1 to 2 and session 2 holds track 3 alone, which gives the 1, 1, 2
  // checked below.
  for (const Bytes& entry :
       {FullTocEntry(1, 0xA0, 1), FullTocEntry(1, 0xA1, 2), FullTocEntry(1, 0xA2, 10),
        FullTocEntry(2, 0xA0, 3), FullTocEntry(2, 0xA1, 3), FullTocEntry(2, 0xA2, 20)}) {
    toc.insert(toc.end(), entry.begin(), entry.end());
  }
  // The length field does not count itself: 4 + 6 * 11 = 70 bytes give 68.
  devlib::PutBE16(toc.data(), static_cast<uint32_t>(toc.size() - 2));
  fake_.Push(ScsiAnswer::Ok(sessions));
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0));  // format in byte 2's high bits refused
  fake_.Push(ScsiAnswer::Ok(toc));
  CwLayout layout;
  layout.trackCount = 3;
  // A stale value that must be overwritten; indexes start at 0, so this is track 3.
  layout.Track(2).session = 9;
  ASSERT_TRUE(rom_.ReadSessionTable(layout));
  EXPECT_EQ(layout.Track(0).session, 1);
  EXPECT_EQ(layout.Track(1).session, 1);
  EXPECT_EQ(layout.Track(2).session, 2);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("43 00 00 00 00 00 00 00 FF 40"),
                              Hex("43 00 C0 00 00 00 00 01 90 00"),
                              Hex("43 00 02 00 00 00 00 01 90 00"),
                          }));

  // With both forms of the full TOC refused there is nothing to assign sessions from, and the call
  // fails.
  fake_.Push(ScsiAnswer::Ok(sessions));
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0));
  fake_.Push(ScsiAnswer::Check(5, 0x24, 0));
  EXPECT_FALSE(rom_.ReadSessionTable(layout));
}

// In byte 4, bit 1 means move the tray and bit 0 start the unit, so 2 ejects and 3 loads. The
// twelve-byte form has the same fields, padded with zeros.
TEST_F(AtapiRomTest, TrayCommandsInTheTwelveByteForm) {
  fake_.Standing(0x1B, ScsiAnswer::Ok());
  EXPECT_EQ(rom_.Eject(), kStatusOk);
  EXPECT_EQ(rom_.Load(), kStatusOk);
  // The shared six-byte body stays at hand for the dialects that want it.
  EXPECT_EQ(devlib::EjectSixByte(rom_), kStatusOk);
  EXPECT_EQ(fake_.Cdbs(), (std::vector<Bytes>{
                              Hex("1B 00 00 00 02 00 00 00 00 00 00 00"),
                              Hex("1B 00 00 00 03 00 00 00 00 00 00 00"),
                              Hex("1B 00 00 00 02 00"),
                          }));
}

TEST_F(AtapiRomTest, OnlyAnInvalidFieldAnswerToLoadMeansNoLoadingTray) {
  struct Case {
    const char* name;
    ScsiAnswer answer;
    bool loads;
  };
  // The refusing case sits between accepting ones, so a result that sticks from one round to the
  // next would be noticed.
  const Case cases[] = {
      {"loaded", ScsiAnswer::Ok(), true},
      {"invalid field in CDB", ScsiAnswer::Check(5, 0x24, 0), false},
      {"no medium", ScsiAnswer::Check(2, 0x3A, 0), true},
      {"invalid opcode", ScsiAnswer::Check(5, 0x20, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake_.Push(c.answer);
    EXPECT_EQ(rom_.CanLoadTray(), c.loads);
    // TrayLoads must agree with the probe just made. CanLoadTray has to come first, as the queued
    // answer is meant for it.
    EXPECT_EQ(rom_.TrayLoads(), c.loads);
  }
}

}  // namespace
}  // namespace devlib_test
