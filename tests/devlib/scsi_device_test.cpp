/*
 * Checks the generic recorder class against a scripted bus: a test opens the device under a vendor
 * and product name, queues the unit's answers, calls an operation and compares the command bytes,
 * data and results with literal values. Pushed answers are used up in order, so they have to match
 * the commands an operation sends, including the reads it makes first. Small subclasses replace
 * the configuration hooks to show what the base class passes between them. The last test runs the
 * class against an emulated unit and turns the violations it noted into failures.
 */
#include "engine/devlib/scsi_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/devlib/byte_order.h"
#include "platform/emu/host.h"
#include "tests/devlib/device_test_bench.h"

namespace devlib_test {
namespace {

using devlib::CwConfig;
using devlib::kStatusFailed;
using devlib::kStatusOk;
using devlib::ScsiDevice;

// Copies a speed list into a vector for comparison. The list carries no length and ends at the
// first 0, so a lone 0 gives an empty vector; the pointer itself must not be null.
std::vector<int32_t> ListOf(const int32_t* speeds) {
  std::vector<int32_t> list;
  while (*speeds != 0) {
    list.push_back(*speeds++);
  }
  return list;
}

// Builds a READ TOC answer: a 4-byte header, then 8 bytes per track with the start address
// big-endian in the last four. The length field does not count its own two bytes, so three entries
// make 28 bytes and a length of 26. The last track number is passed separately, which lets a
// header disagree with its entries. Track 0xAA is the lead-out.
Bytes TocOf(std::vector<std::pair<uint8_t, uint32_t>> tracks, uint8_t last) {
  Bytes toc(4 + 8 * tracks.size(), 0);
  devlib::PutBE16(toc.data(), static_cast<uint32_t>(toc.size() - 2));
  toc[2] = 1;
  toc[3] = last;
  for (size_t i = 0; i < tracks.size(); ++i) {
    toc[4 + 8 * i + 1] = 0x10;
    toc[4 + 8 * i + 2] = tracks[i].first;
    devlib::PutBE32(&toc[4 + 8 * i + 4], tracks[i].second);
  }
  return toc;
}

class ScsiDeviceTest : public DeviceBench {
 protected:
  void OpenAs(std::string_view vendor, std::string_view product) {
    ASSERT_TRUE(Open(device_, InquiryData(5, vendor, product)));
  }

  ScsiDevice device_{manager_};
};

// The cap selects 1, 2 and then the even speeds up to it: 7 gives 1, 2, 4, 6. Text after the
// digits is ignored, so 5x counts as 5. Values such as 44, -8 or one too long for an integer fall
// back to 1, 2, 4, 6, while 0, plain words and a missing value give an empty list.
TEST_F(ScsiDeviceTest, WriteSpeedListFromTheDriveSettings) {
  OpenAs("NOBODY", "WRITER 8X");
  struct Case {
    const char* value;  // null: no value at all
    std::vector<int32_t> speeds;
  };
  const Case cases[] = {
      {"12", {1, 2, 4, 6, 8, 10, 12}},
      {"40", {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40}},
      {"4", {1, 2, 4}},
      {"7", {1, 2, 4, 6}},
      // An odd cap below 6 still caps: the unit is never offered more.
      {"3", {1, 2}},
      {"5", {1, 2, 4}},
      {"5x", {1, 2, 4}},
      {"44", {1, 2, 4, 6}},
      {"-8", {1, 2, 4, 6}},
      {"99999999999999999999999", {1, 2, 4, 6}},
      {"2", {1, 2}},
      {"1", {1}},
      {"0", {}},
      {"fast", {}},
      {nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "missing" : c.value);
    std::filesystem::remove_all(folder_ + "/settings");
    std::filesystem::create_directories(folder_ + "/settings");
    // Another value is written first so that the unit's key exists even where WriteSpeed is
    // missing. The key is the vendor padded to eight characters followed by the product, hence the
    // two spaces.
    SetDriveValue("NOBODY  WRITER 8X", "Device", "unused");
    if (c.value != nullptr) {
      SetDriveValue("NOBODY  WRITER 8X", "WriteSpeed", c.value);
    }
    fake_.ClearLog();
    fake_.Push(ScsiAnswer::Ok(InquiryData(5, "NOBODY", "WRITER 8X")));
    EXPECT_EQ(ListOf(device_.GetWriteSpeeds()), c.speeds);
    EXPECT_EQ(fake_.Cdbs(), std::vector<Bytes>{Hex("12 00 00 00 2C 00")});
  }
  // Another unit's key is not this unit's.
  fake_.Push(ScsiAnswer::Ok(InquiryData(5, "NOBODY", "WRITER 16X")));
  EXPECT_TRUE(ListOf(device_.GetWriteSpeeds()).empty());
  // With the INQUIRY refused there is no name to look up. The result must still point to a closing
  // 0, because ListOf reads through it.
  fake_.Push(ScsiAnswer::Check(2, 0x3A));
  EXPECT_TRUE(ListOf(device_.GetWriteSpeeds()).empty());
}

// The settings come from MODE SENSE(6) for page 1 with room for 255 bytes. A 4-byte header and an
// 8-byte block descriptor come first; the descriptor's last three bytes hold the block length,
// which puts 2352 at offset 9.
TEST_F(ScsiDeviceTest, ConfigurationFromModePageOne) {
  OpenAs("NOBODY", "WRITER");
  Bytes sense(255, 0);
  sense[1] = 0x85;  // medium type
  devlib::PutBE24(&sense[9], 2352);
  fake_.Push(ScsiAnswer::Ok(sense));
  CwConfig config;
  ASSERT_EQ(device_.GetConfig(0, config), kStatusOk);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("1A 00 01 00 FF 00"));
  EXPECT_EQ(config.speed, devlib::kSpeedUnknown);
  EXPECT_EQ(config.blockSize, 2352);
  EXPECT_EQ((std::vector<int>{config.mediumFlags[0], config.mediumFlags[1], config.mediumFlags[2],
                              config.mediumFlags[3]}),
            (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(config.trackMode, 1);
  EXPECT_EQ(config.pauseSeconds, 2);

  // The two medium types together show each of the four flags both set and clear. The same config
  // object is filled again, so a value left over from the first read would show up here.
  sense[1] = 0x62;  // bits 6 and 5 set, type 2 reads as -2
  fake_.Push(ScsiAnswer::Ok(sense));
  ASSERT_EQ(device_.GetConfig(0, config), kStatusOk);
  EXPECT_EQ((std::vector<int>{config.mediumFlags[0], config.mediumFlags[1], config.mediumFlags[2],
                              config.mediumFlags[3]}),
            (std::vector<int>{0, 0, 0, 1}));
  EXPECT_EQ(config.trackMode, -2);

  fake_.Push(ScsiAnswer::Check(2, 0x3A));
  EXPECT_EQ(device_.GetConfig(0, config), kStatusFailed);
}

// SetConfig reads the mode data before it writes, so two answers are queued: one for the read and
// one for MODE SELECT(6). If the read is refused, as in the second half, the select is not sent.
TEST_F(ScsiDeviceTest, SetConfigSendsTheBlockLength) {
  OpenAs("NOBODY", "WRITER");
  fake_.Push(ScsiAnswer::Ok(Bytes(255, 0)));
  fake_.Push(ScsiAnswer::Ok());
  CwConfig config;
  config.blockSize = 2048;
  EXPECT_EQ(device_.SetConfig(config, 0), kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 2u);
  EXPECT_EQ(fake_.commands()[1].cdb, Hex("15 10 00 00 0C 00"));
  // Twelve bytes go out: a header whose fourth byte says that 8 descriptor bytes follow, and the
  // descriptor ending in 00 08 00, which is 2048.
  EXPECT_EQ(fake_.commands()[1].dataOut, Hex("00 00 00 08 00 00 00 00 00 00 08 00"));

  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Check(5, 0x24));
  EXPECT_EQ(device_.SetConfig(config, 0), kStatusFailed);
  EXPECT_EQ(fake_.commands().size(), 1u);
}

// These dialects have no test-write setting: a simulation asked of them is
// refused before anything is sent, and no block of it reaches the unit,
// which would write it for real. The next real write goes through again.
TEST_F(ScsiDeviceTest, ASimulationIsRefusedBeforeAnythingIsSent) {
  OpenAs("NOBODY", "WRITER");
  fake_.Push(ScsiAnswer::Ok(Bytes(255, 0)));
  CwConfig config;
  config.blockSize = 2352;
  config.testWrite = 1;
  EXPECT_EQ(device_.SetConfig(config, 0), kStatusFailed);
  EXPECT_EQ(device_.GetErrorText(),
            "This recorder cannot be told to simulate a write; nothing was written.");
  ASSERT_EQ(fake_.commands().size(), 1u);  // the configuration read, nothing sent
  // The refusal leaves this mark on the device; the accepted configuration with testWrite at 0
  // further down takes it away again.
  EXPECT_TRUE(device_.SimulationUnconfirmed());

  fake_.ClearLog();
  fake_.Push(ScsiAnswer::Ok(Bytes(255, 0)));
  fake_.Push(ScsiAnswer::Ok());
  config.testWrite = 0;
  EXPECT_EQ(device_.SetConfig(config, 0), kStatusOk);
  EXPECT_FALSE(device_.SimulationUnconfirmed());
}

// A model class with a built-in list of its own offers the settings' list
// when that names any speed.
class ListedSpeeds : public ScsiDevice {
 public:
  using ScsiDevice::ScsiDevice;
  const int32_t* GetWriteSpeeds() override { return RegistryWriteSpeedsOr(kBuiltIn); }
  // The closing 0 ends the list and is not a speed; without it ListOf would read past the array.
  static constexpr int32_t kBuiltIn[] = {1, 2, 4, 0};
};

TEST_F(ScsiDeviceTest, ModelListOrTheSettingsList) {
  ListedSpeeds device(manager_);
  ASSERT_TRUE(Open(device, InquiryData(5, "NOBODY", "WRITER")));
  // A standing answer serves both GetWriteSpeeds calls, where a pushed one would be used up by the
  // first.
  fake_.Standing(0x12, ScsiAnswer::Ok(InquiryData(5, "NOBODY", "WRITER")));
  EXPECT_EQ(ListOf(device.GetWriteSpeeds()), (std::vector<int32_t>{1, 2, 4}));
  SetDriveValue("NOBODY  WRITER", "WriteSpeed", "8");
  EXPECT_EQ(ListOf(device.GetWriteSpeeds()), (std::vector<int32_t>{1, 2, 4, 6, 8}));
}

// The speed goes through the configuration: a model class's SetConfig sees
// the code that SetSpeed chose.
class SpeedRecorder : public ScsiDevice {
 public:
  using ScsiDevice::ScsiDevice;
  // Hands out default values without touching the bus, so SetSpeed can be tested on a device that
  // was not opened and has no scripted answers.
  uint16_t ReadConfig(int, CwConfig& config) override {
    config = CwConfig{};
    return kStatusOk;
  }
  uint16_t SetConfig(const CwConfig& config, int) override {
    codes.push_back(config.speed);
    return kStatusOk;
  }
  std::vector<int> codes;
};

// Single, double and quadruple speed have codes of their own; any other
// factor travels as itself, so no chosen speed turns into a slower one. The
// factor is kept for the configurations that follow; 0 names no speed and is
// refused before anything is sent.
TEST_F(ScsiDeviceTest, SetSpeedChoosesASpeedCode) {
  SpeedRecorder recorder(manager_);
  // The factors 1, 2 and 4 become the codes 0, 1 and 2, while 3 stays 3 and 99 stays 99.
  // ChosenSpeed returns the factor, not the code.
  for (uint16_t factor : {1, 2, 6, 4, 8, 3, 52, 99}) {
    EXPECT_TRUE(recorder.SetSpeed(factor));
    EXPECT_EQ(recorder.ChosenSpeed(), factor);
  }
  EXPECT_EQ(recorder.codes, (std::vector<int>{0, 1, 6, 2, 8, 3, 52, 99}));
  // A refused factor neither reaches SetConfig nor replaces the last good one: codes keeps its
  // eight entries and the chosen speed is still 99.
  EXPECT_FALSE(recorder.SetSpeed(0));
  EXPECT_EQ(recorder.codes.size(), 8u);
  EXPECT_EQ(recorder.ChosenSpeed(), 99);
  EXPECT_NE(recorder.GetErrorText(), "");
}

// A class whose unit reads back 8x from its own mode data.
class ConfigReader : public ScsiDevice {
 public:
  ConfigReader(zelk::AspiManager& manager, bool keeps, uint16_t status)
      : ScsiDevice(manager), keeps_(keeps), status_(status) {}
  // Writes 8 even when it is going to report failure, so a test can tell a speed left by the read
  // from one that GetConfig put over it.
  uint16_t ReadConfig(int, CwConfig& config) override {
    config.speed = 8;
    return status_;
  }
  uint16_t SetConfig(const CwConfig&, int) override { return kStatusOk; }

 protected:
  bool KeepsChosenSpeed() const override { return keeps_; }

 private:
  bool keeps_;
  uint16_t status_;
};

// A class that keeps the chosen speed reports it over what a read that
// succeeded found; a failed read, or a class that does not keep it, leaves
// the speed as the read left it.
TEST_F(ScsiDeviceTest, GetConfigReportsTheChosenSpeedWhereTheClassKeepsIt) {
  struct Case {
    bool keeps;
    uint16_t status;
    uint16_t chosen;  // 0: no SetSpeed
    uint16_t reported;
  };
  // In the first row the factor 4 is reported as the code for quadruple speed; 12 has no code of
  // its own and comes back as 12. The 8 in the other rows is what ReadConfig wrote.
  const Case cases[] = {
      {true, kStatusOk, 4, devlib::kSpeedQuad},
      {true, kStatusOk, 12, 12},
      {true, kStatusOk, 0, 8},
      {true, kStatusFailed, 12, 8},
      {false, kStatusOk, 12, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.keeps << " " << c.status << " " << c.chosen);
    ConfigReader reader(manager_, c.keeps, c.status);
    if (c.chosen != 0)
      reader.SetSpeed(c.chosen);
    CwConfig config;
    EXPECT_EQ(reader.GetConfig(0, config), c.status);
    EXPECT_EQ(config.speed, c.reported);
  }
}

// The next write address is the lead-out plus 11250, so 100000 gives 111250. The free blocks are
// what remains up to 333000, here 221750; from 341250 the difference would be negative, and 0 is
// returned. A blank disc starts at -150, and -1 means that no address was found.
TEST_F(ScsiDeviceTest, FirstWriteAddressAndFreeBlocks) {
  OpenAs("NOBODY", "WRITER");
  struct Case {
    const char* name;
    std::vector<ScsiAnswer> answers;
    int32_t address;
    uint32_t freeBlocks;
  };
  const Bytes twoTracks = TocOf({{1, 0}, {2, 60000}, {0xAA, 100000}}, 2);
  const Bytes fullDisc = TocOf({{1, 0}, {0xAA, 330000}}, 1);
  // Two table reads are scripted per call, except where the first one fails. In the final row the
  // second table names track 2 as the last but has no entry for it, so no address can be worked
  // out.
  const Case cases[] = {
      // The base class counts nothing free before an address it can add to.
      {"blank disc", {ScsiAnswer::Check(8, 0x64), ScsiAnswer::Check(8, 0x64)}, -150, 0},
      {"last track ends at 100000",
       {ScsiAnswer::Ok(twoTracks), ScsiAnswer::Ok(twoTracks)},
       111250,
       221750},
      {"next address past the disc",
       {ScsiAnswer::Ok(fullDisc), ScsiAnswer::Ok(fullDisc)},
       341250,
       0},
      {"not ready", {ScsiAnswer::Check(2, 0x3A)}, -1, 0},
      // Some units answer a blank disc with a table that lists no track.
      {"table of no track",
       {ScsiAnswer::Ok(TocOf({{0xAA, 0}}, 0)), ScsiAnswer::Ok(TocOf({{0xAA, 0}}, 0))},
       -150,
       0},
      {"table without the last track",
       {ScsiAnswer::Ok(twoTracks), ScsiAnswer::Ok(TocOf({{1, 0}, {0xAA, 60000}}, 2))},
       -1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The answers are queued twice because GetFreeBlocks reads the disc again instead of using the
    // address found by the call before it.
    for (int round = 0; round < 2; ++round) {
      for (const ScsiAnswer& answer : c.answers) {
        fake_.Push(answer);
      }
    }
    EXPECT_EQ(device_.FirstWriteAdress(0, 1, 0, 0), c.address);
    EXPECT_EQ(device_.GetFreeBlocks(), c.freeBlocks);
  }
}

// The read leaves room for 0x31C bytes, 796, which is the header and 99 entries. The recorded
// length is the distance to the next entry's start, here the lead-out: 0x20000 - 0x12345 = 56507
// blocks.
TEST_F(ScsiDeviceTest, SelectTrackRecord) {
  OpenAs("NOBODY", "WRITER");
  fake_.Push(ScsiAnswer::Ok(TocOf({{1, 0}, {2, 0x12345}, {0xAA, 0x20000}}, 2)));
  ASSERT_EQ(device_.SelectTrack(2), kStatusOk);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("43 00 00 00 00 00 00 03 1C 00"));
  const uint8_t* record = device_.SelectedTrack();
  EXPECT_EQ(record[devlib::kSelectedLastTrack], 2);
  EXPECT_EQ(devlib::GetBE32(&record[devlib::kSelectedStart]), 0x12345u);
  EXPECT_EQ(devlib::GetBE32(&record[devlib::kSelectedLength]), 0x20000u - 0x12345u);
  EXPECT_EQ(record[devlib::kSelectedFlags], 0x0F);
}

TEST_F(ScsiDeviceTest, ReadTocFillsTheCacheOfItsFormat) {
  OpenAs("NOBODY", "WRITER");  // driver 999 rewrites the session answer
  fake_.Push(ScsiAnswer::Ok(TocOf({{1, 0}, {0xAA, 9000}}, 1)));
  ASSERT_EQ(device_.ReadTOC(devlib::kTocFormatTracks, 0), kStatusOk);
  EXPECT_EQ(device_.TocCache()[3], 1);
  // The table just cached lists one track, yet the count is 0: GetTrackCount sends a read of its
  // own and does not fall back on the cache.
  EXPECT_EQ(device_.GetTrackCount(), 0);  // unscripted: the read fails

  // The raw answer names sessions 1 to 2 and has a single entry, track 5 at 0x3000. In the cache
  // the header reads 2 and 3 and that entry has moved to place 2; entry n begins at 4 + 8 * (n -
  // 1).
  fake_.Push(ScsiAnswer::Ok(Hex("00 0A 01 02 00 14 05 00 00 00 30 00")));
  ASSERT_EQ(device_.ReadTOC(devlib::kTocFormatSessions, 0), kStatusOk);
  EXPECT_EQ(fake_.commands().back().cdb, Hex("43 00 00 00 00 00 00 03 1C 40"));
  const uint8_t* table = device_.SessionCache();
  EXPECT_EQ(table[2], 2);
  EXPECT_EQ(table[3], 3);
  EXPECT_EQ(table[4 + 2], 1);      // entry 1 keeps its number
  EXPECT_EQ(table[4 + 8 + 2], 5);  // entry 2: the last session's first track
  EXPECT_EQ(devlib::GetBE32(&table[4 + 8 + 4]), 0x3000u);
  EXPECT_EQ(table[4 + 8 * 99 + 2], 100);  // entry 100

  fake_.Push(ScsiAnswer::Ok(Hex("00 2E 01 01 01 14 00 A0")));
  ASSERT_EQ(device_.ReadTOC(devlib::kTocFormatFull, 0), kStatusOk);
  EXPECT_EQ(device_.FullTocCache()[7], 0xA0);
}

// A 2336-byte sector of this form holds an 8-byte subheader, 2324 bytes of user data and 4 closing
// bytes. Asking for 2324 still transfers whole sectors, 4672 bytes for two, and then closes the
// gaps in the buffer.
TEST_F(ScsiDeviceTest, SectorsOfMode2Form2ArePackedTogether) {
  OpenAs("NOBODY", "WRITER");
  Bytes sectors(2 * 2336, 0);
  for (int s = 0; s < 2; ++s) {
    // 0xEE marks the bytes that must vanish. The sectors get different contents, 0x10 and 0x11, so
    // a shifted copy changes the counts below.
    std::memset(&sectors[s * 2336], 0xEE, 8);  // subheader
    std::memset(&sectors[s * 2336 + 8], 0x10 + s, 2324);
    std::memset(&sectors[s * 2336 + 8 + 2324], 0xEE, 4);
  }
  fake_.Push(ScsiAnswer::Ok(sectors));
  ASSERT_EQ(device_.ReadSectors(1000, 2, 2324), kStatusOk);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("28 00 00 00 03 E8 00 00 02 00"));
  EXPECT_EQ(fake_.commands()[0].length, 2u * 2336);
  const uint8_t* data = device_.TransferBuffer();
  EXPECT_EQ(std::count(data, data + 2324, 0x10), 2324);
  EXPECT_EQ(std::count(data + 2324, data + 2 * 2324, 0x11), 2324);
}

// The message file's READER entry picks the CD-DA read command.
TEST_F(ScsiDeviceTest, CddaReadByTheReaderEntry) {
  struct Case {
    const char* entry;  // null: no entry
    Bytes cdb;
    bool swapped;
  };
  // The number before the semicolon is the opcode in decimal: 40 is 0x28, 216 is 0xD8. It also
  // decides the command's shape, as address 256 and count 2 sit in different places in the 10-,
  // 12- and 6-byte forms. With opcode 40 the bytes are swapped whether the second number is 1 or
  // 0.
  const Case cases[] = {
      {"40;1", Hex("28 00 00 00 01 00 00 00 02 00"), true},
      {"40;0", Hex("28 00 00 00 01 00 00 00 02 00"), true},
      {"216;0", Hex("D8 00 00 00 01 00 00 00 00 02 00 00"), false},
      {"8;0", Hex("08 00 01 00 02 00"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    WriteMessageFile(std::string("[READER]\nNOBODYCDREADER=") + c.entry + "\n");
    ScsiDevice device(manager_);
    ASSERT_TRUE(Open(device, InquiryData(5, "NOBODY", "CD READER")));
    Bytes samples(2 * 2352);
    for (size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<uint8_t>(i);
    }
    fake_.Push(ScsiAnswer::Ok(samples));
    ASSERT_EQ(device.ReadCDDA(256, 2, 0), kStatusOk);
    EXPECT_EQ(fake_.commands()[0].cdb, c.cdb);
    EXPECT_EQ(fake_.commands()[0].length, 2u * 2352);
    const uint8_t* data = device.TransferBuffer();
    EXPECT_EQ(data[0], c.swapped ? 1 : 0);
    EXPECT_EQ(data[1], c.swapped ? 0 : 1);
  }
}

TEST_F(ScsiDeviceTest, MissingReaderEntryIsWrittenAsUnsupported) {
  // The unit has an entry here, but "fast" holds no opcode. It is treated like a missing one: the
  // read is refused without a command and the value is replaced by 0;0.
  WriteMessageFile("[READER]\nOTHER=40;1\nNOBODYCDREADER=fast\n");
  OpenAs("NOBODY", "CD READER");
  EXPECT_EQ(device_.ReadCDDA(0, 1, 0), kStatusFailed);
  EXPECT_EQ(device_.GetErrorText(), "Read CDDA not supported");
  EXPECT_TRUE(fake_.commands().empty());
  EXPECT_EQ(devlib::ProfileFile(MessageFilePath(), ".MSG", folder_ + "/x")
                .GetString("READER", "NOBODYCDREADER"),
            "0;0");
}

// The unit's text becomes a key of the message file only in escaped form.
TEST_F(ScsiDeviceTest, ReaderKeyFromHostileInquiryText) {
  WriteMessageFile("[READER]\nX=40;1\n");
  // Joined as they are, these names give X=40;1[ERROR], which in the file would read as a value
  // for the key X. So X must keep its own value and the bracketed text must not appear.
  OpenAs("X=40;1", "[ERROR]");
  EXPECT_EQ(device_.ReadCDDA(0, 1, 0), kStatusFailed);
  const std::string file = ReadFile(MessageFilePath());
  EXPECT_EQ(file.find("[ERROR]"), std::string::npos) << file;
  EXPECT_EQ(devlib::ProfileFile(MessageFilePath(), ".MSG", folder_ + "/x").GetString("READER", "X"),
            "40;1");
}

TEST_F(ScsiDeviceTest, WritingDefaultsFailWithTheMessageFileText) {
  // Both sections define the same key with different texts, which shows where a message comes
  // from: the block write takes it from ERROR, the erase from MESSAGE.
  WriteMessageFile(
      "[ERROR]\nERR_CW_NOT_SUPPORTED=Not supported by this recorder.\n"
      "[MESSAGE]\nERR_CW_NOT_SUPPORTED=This recorder cannot erase.\n");
  OpenAs("NOBODY", "WRITER");
  devlib::CwLayout layout;
  EXPECT_EQ(device_.Write_1(0, 10, 0, 2352), kStatusFailed);
  EXPECT_EQ(device_.GetErrorText(), "Not supported by this recorder.");
  EXPECT_EQ(device_.Flush(1, 1, 1, 0, 4, 1), kStatusFailed);
  EXPECT_EQ(device_.Fixation(4, 0, 0, 1), kStatusFailed);
  EXPECT_EQ(device_.GetStatus(), kStatusFailed);
  EXPECT_FALSE(device_.EraseDisc());
  EXPECT_EQ(device_.GetErrorText(), "This recorder cannot erase.");
  EXPECT_FALSE(device_.PrepareDAO(layout, 0));
  EXPECT_EQ(device_.GetErrorText(), "DAO not supported");
  EXPECT_FALSE(device_.EndDAO(layout));
  EXPECT_FALSE(device_.SupportsDAO());
  EXPECT_TRUE(fake_.commands().empty());

  // The unidentified unit sends the old vendor track command.
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(device_.WriteTrack(4, 3, 1, 0x20, 0x01, 1000, 0, 1), kStatusOk);
  EXPECT_EQ(fake_.Cdbs(), std::vector<Bytes>{Hex("E6 00 00 00 00 00 07 00 00 20")});
}

TEST_F(ScsiDeviceTest, BlockWritesOfTheOneDialectThatHasThem) {
  OpenAs("YAMAHA", "CDR400");
  ASSERT_EQ(device_.GetDriverId(), 16);
  std::memset(device_.TransferBuffer(), 0x42, 2 * 2048);
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_EQ(device_.Write_1(0x1000, 2, 0, 2048), kStatusOk);
  ASSERT_EQ(fake_.commands().size(), 1u);
  EXPECT_EQ(fake_.commands()[0].cdb, Hex("2A 00 00 00 10 00 00 00 02 00"));
  EXPECT_EQ(fake_.commands()[0].dataOut, Bytes(2 * 2048, 0x42));
  // More blocks than the transfer buffer holds never reach the bus.
  EXPECT_EQ(device_.Write_1(0, 1000, 0, 2352), kStatusFailed);
  // This product needs more than 32 bits, so a size worked out in 32-bit arithmetic would wrap
  // before being compared with the buffer.
  EXPECT_EQ(device_.Write_1(0, 0xFFFFFFFF, 0, 0xFFFF), kStatusFailed);
  EXPECT_EQ(fake_.commands().size(), 1u);
  EXPECT_EQ(device_.WriteTrack(4, 1, 1, 0, 0, 1000, 0, 1), kStatusFailed);
}

// Address 0 is answered with 150 and no command. For 10000 the probe plays 300 blocks from 9750
// (0x2616), polls the sub-channel until the index, byte 7, reads 0, and pauses. That happens at
// 9900, and the expected 101 is 10000 - 9900 + 1.
TEST_F(ScsiDeviceTest, PlayPositionProbe) {
  OpenAs("NOBODY", "WRITER");
  int32_t shortfall = -1;
  EXPECT_TRUE(device_.ProbePlayPosition(0, shortfall));
  EXPECT_EQ(shortfall, 150);
  EXPECT_TRUE(fake_.commands().empty());

  Bytes inPregap(48, 0);
  inPregap[7] = 1;
  devlib::PutBE32(&inPregap[8], 9800);
  Bytes atIndexZero = inPregap;
  atIndexZero[7] = 0;
  devlib::PutBE32(&atIndexZero[8], 9900);
  fake_.Push(ScsiAnswer::Ok());  // PLAY AUDIO
  fake_.Push(ScsiAnswer::Ok(inPregap));
  fake_.Push(ScsiAnswer::Ok(atIndexZero));
  fake_.Push(ScsiAnswer::Ok());  // PAUSE
  EXPECT_TRUE(device_.ProbePlayPosition(10000, shortfall));
  EXPECT_EQ(shortfall, 101);
  EXPECT_EQ(fake_.Cdbs(),
            (std::vector<Bytes>{
                Hex("45 00 00 00 26 16 00 01 2C 00"), Hex("42 00 40 01 00 00 00 00 30 00"),
                Hex("42 00 40 01 00 00 00 00 30 00"), Hex("4B 00 00 00 00 00 00 00 00 00")}));
  EXPECT_EQ(clock_.slept_ms(), 1000u);
}

TEST_F(ScsiDeviceTest, PlayPositionProbeEndsWithinItsRounds) {
  OpenAs("NOBODY", "WRITER");
  // The index stays at 1, so the event the probe waits for does not come. The 2002 commands are
  // PLAY, 2000 polls and PAUSE. Running out of rounds still returns true, with a shortfall of 0.
  Bytes stuck(48, 0);
  stuck[7] = 1;
  fake_.Standing(0x45, ScsiAnswer::Ok());
  fake_.Standing(0x42, ScsiAnswer::Ok(stuck));
  fake_.Standing(0x4B, ScsiAnswer::Ok());
  int32_t shortfall = -1;
  EXPECT_TRUE(device_.ProbePlayPosition(10000, shortfall));
  EXPECT_EQ(shortfall, 0);
  EXPECT_EQ(fake_.commands().size(), 2002u);
}

// Whatever a drive answers, every reading operation ends within the buffer
// and the records it fills; the sanitizers watch the bytes.
TEST_F(ScsiDeviceTest, RandomAnswersStayWithinBounds) {
  OpenAs("NOBODY", "WRITER");
  std::mt19937 random(20261217);
  auto byte = [&] { return static_cast<uint8_t>(random()); };
  fake_.SetResponder([&](const RecordedCommand& command) {
    ScsiAnswer answer;
    if (random() % 4 == 0) {
      answer.aspiStatus = SS_ERR;
      answer.sense.resize(random() % 40);
    } else {
      // An answer may be empty or up to 63 bytes longer than the command asked for. The added 64
      // also keeps the divisor above zero for commands without data.
      answer.dataIn.resize(random() % (command.length + 64));
    }
    for (uint8_t& b : answer.sense) {
      b = byte();
    }
    for (uint8_t& b : answer.dataIn) {
      b = byte();
    }
    return answer;
  });
  for (int round = 0; round < 300; ++round) {
    fake_.ClearLog();
    devlib::CwLayout layout;
    uint32_t start = 0, length = 0, lba = 0;
    uint8_t audio = 0, data = 0, bridge = 0;
    char label[40];
    CwConfig config;
    device_.GetTrackCount();
    device_.GetSessionCount();
    device_.GetLastSessionStart(lba);
    device_.GetTrackInfo(byte(), start, length, audio, data);
    if (device_.ReadVolumeLabel(byte(), bridge, label, sizeof label)) {
      EXPECT_LE(std::strlen(label), 31u);
    }
    device_.ReadDiscLayout(layout, {});
    EXPECT_LE(layout.trackCount, devlib::kMaxTracks);
    device_.SelectTrack(byte());
    device_.FirstWriteAdress(0, 1, 0, 0);
    device_.GetFreeBlocks();
    device_.GetConfig(0, config);
    device_.SetConfig(config, 0);
    device_.SetSpeed(byte());
    device_.ReadTOC(devlib::kTocFormatSessions, byte());
    device_.ReadTOC(devlib::kTocFormatFull, byte());
    device_.ReadSectors(byte(), static_cast<uint16_t>(random() % 140), 2324);
    device_.ReadCDDA(byte(), byte(), 0);
    // The longest list the settings can yield has 21 speeds: 1 and the twenty even ones from 2 to
    // 40.
    EXPECT_LE(ListOf(device_.GetWriteSpeeds()).size(), 21u);
    EXPECT_LT(device_.GetErrorText().size(), 512u);
  }
}

// The device is not opened here, so these answers come from the class itself and not from a unit.
TEST_F(ScsiDeviceTest, PlainAnswersOfTheBase) {
  EXPECT_EQ(device_.GetMaxReadSpeed(), 1);
  EXPECT_TRUE(device_.CanWrite());
  EXPECT_TRUE(device_.CanLoadTray());
  EXPECT_TRUE(device_.CapabilityFlag46());
  EXPECT_FALSE(device_.CapabilityFlag47());
  EXPECT_FALSE(device_.CanEraseDisc());
  EXPECT_FALSE(device_.CapabilityFlag51());
  EXPECT_FALSE(device_.CapabilityFlag67());
  EXPECT_EQ(device_.GetCapacity(), 325000u);
  EXPECT_EQ(device_.GetDataBlockSize(), 2048);
  EXPECT_EQ(device_.GetMode2BlockSize(), 2336);
  EXPECT_EQ(device_.ResetWriteState(), kStatusOk);
}

}  // namespace
}  // namespace devlib_test

namespace devlib_test {
namespace {

// The entry points are plain functions without a context argument, so they reach the host through
// this pointer. It must be set before a command is sent and stay valid until the library is
// unloaded.
emu::Host* emulatedHost = nullptr;

uint32_t EmulatedSupportInfo() {
  return emulatedHost->SupportInfo();
}
uint32_t EmulatedSend(void* srb) {
  return emulatedHost->Send(srb);
}

// The base class against the emulated MMC recorder: the defaults that work on
// most units must be commands such a unit takes without complaint.
TEST(ScsiDeviceOnEmulator, ReadingAndTrayDefaultsAreAcceptedByAnMmcUnit) {
  platform::FakeClock clock;
  platform::ScopedClock scoped(clock);
  emu::Host host(&clock);
  // A unit that no row of the identification table names.
  emu::UnitConfig config = emu::DefaultUnit();
  config.vendor = "VELMORIA";
  config.product = "EMU CD-R";
  emu::Unit& unit = host.AddUnit(config);
  emulatedHost = &host;
  zelk::InstallAspiEntryPoints({&EmulatedSupportInfo, &EmulatedSend, nullptr});
  {
    // The inner block destroys the device and the manager before the library is unloaded and the
    // host pointer cleared, so neither outlives the entry points it calls through.
    zelk::AspiManager manager;
    const std::string folder = MakeTestFolder();
    CurrentFolder inFolder(folder);
    ScsiDevice device(manager);
    device.UseMessageFile(devlib::ProfileFile(folder + "/SCSI.MSG", ".MSG", folder + "/x"));
    device.UseSettingsStore(platform::SettingsStore(folder));
    ASSERT_TRUE(device.OpenDevice(0, 0));
    EXPECT_EQ(device.GetDriverId(), 999);
    EXPECT_EQ(device.TestUnitReady(), kStatusOk);
    EXPECT_TRUE(device.AllowMediumRemoval(false));
    EXPECT_TRUE(device.AllowMediumRemoval(true));
    EXPECT_EQ(device.Eject(), kStatusOk);
    EXPECT_EQ(device.Load(), kStatusOk);
    CwConfig config;
    EXPECT_EQ(device.GetConfig(0, config), kStatusOk);
    config.blockSize = 2352;
    EXPECT_EQ(device.SetConfig(config, 0), kStatusOk);
    EXPECT_EQ(device.GetConfig(0, config), kStatusOk);
    EXPECT_EQ(config.blockSize, 2352);
    std::filesystem::remove_all(folder);
  }
  zelk::UnloadAspiLibrary();
  emulatedHost = nullptr;
  for (const emu::Violation& violation : unit.violations()) {
    ADD_FAILURE() << std::hex << int{violation.opcode} << ": " << violation.what;
  }
}

}  // namespace
}  // namespace devlib_test
