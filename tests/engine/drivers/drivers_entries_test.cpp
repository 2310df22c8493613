/*
 * Checks the driver descriptor tables and the entries they point to. The first tests compare the
 * tables slot by slot and run the pure lookups for model names, track types and sector sizes. The
 * EntriesTest cases then call entries on a handle whose device talks to a scripted SCSI bus. They
 * compare results, the commands sent and the progress or error reports posted to the source, with
 * a fake clock standing in for real waiting.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/devlib/models/dev_atapi_rom.h"
#include "engine/devlib/scsi_device.h"
#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/drv_mmc.h"
#include "engine/drivers/helpers_mmccw.h"
#include "tests/engine/drivers/drivers_test_support.h"

namespace drivers {
namespace {

using devlib_test::Bytes;
using devlib_test::Hex;
using devlib_test::InquiryData;
using devlib_test::ScsiAnswer;
using drivers_test::IsLocation;
using drivers_test::Posted;

// The entries as an array in descriptor order, to compare descriptors slot by
// slot.
std::vector<const void*> Slots(const DriverDescriptor& d) {
  // The position in this list is the slot number used by the tests below, from 0 for Open to 25
  // for WriteBlocksFrom. An entry moved or added here shifts the literal numbers there and the row
  // order of the full table.
  return {reinterpret_cast<const void*>(d.Open),
          reinterpret_cast<const void*>(d.Close),
          reinterpret_cast<const void*>(d.GetWriterCaps),
          reinterpret_cast<const void*>(d.GetCapabilityFlag),
          reinterpret_cast<const void*>(d.GetDeviceInfo),
          reinterpret_cast<const void*>(d.SetSpeedAndSimulation),
          reinterpret_cast<const void*>(d.SetTrackParameters),
          reinterpret_cast<const void*>(d.FlushCache),
          reinterpret_cast<const void*>(d.PrepareDiscAtOnce),
          reinterpret_cast<const void*>(d.SetTrackAtOnce),
          reinterpret_cast<const void*>(d.EndDiscAtOnce),
          reinterpret_cast<const void*>(d.CloseSession),
          reinterpret_cast<const void*>(d.WriteBlocks),
          reinterpret_cast<const void*>(d.GetNextWritableAddress),
          reinterpret_cast<const void*>(d.GetFreeBlocks),
          reinterpret_cast<const void*>(d.ReadDiscContents),
          reinterpret_cast<const void*>(d.WaitUntilReady),
          reinterpret_cast<const void*>(d.ModeSense),
          reinterpret_cast<const void*>(d.ModeSelect),
          reinterpret_cast<const void*>(d.OpenTray),
          reinterpret_cast<const void*>(d.CloseTray),
          reinterpret_cast<const void*>(d.LockTray),
          reinterpret_cast<const void*>(d.ReadBlocks),
          reinterpret_cast<const void*>(d.GetDataBuffer),
          reinterpret_cast<const void*>(d.ResetDevice),
          reinterpret_cast<const void*>(d.WriteBlocksFrom)};
}

std::vector<int> DifferingSlots(const DriverDescriptor& a, const DriverDescriptor& b) {
  // Both lists come from Slots and so have equal length, which lets one bound serve for both.
  const auto x = Slots(a), y = Slots(b);
  std::vector<int> differ;
  for (size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i])
      differ.push_back(static_cast<int>(i));
  }
  return differ;
}

TEST(DriverDescriptorTest, NamesArePaddedWithBlanks) {
  const char* names[] = {"CW-DRV", "CW2-DRV", "MMC-CW-DRV", "MMC-CW2-DRV", "DEF-DRV"};
  ASSERT_EQ(DriverDescriptors().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const DriverDescriptor& d = *DriverDescriptors()[i];
    std::string expected = names[i];
    // 31 characters of name and padding fill the 32-byte field up to its terminator at index 31.
    expected.resize(31, ' ');
    EXPECT_EQ(std::string(d.name.data()), expected);
    EXPECT_EQ(d.name[31], '\0');
    EXPECT_EQ(DescriptorShortName(d), names[i]);
  }
}

TEST(DriverDescriptorTest, DescriptorsDifferWhereTheirWritePathsDo) {
  // The 2 forms take "long write in progress" as completion in both block
  // writers.
  EXPECT_EQ(DifferingSlots(kCwDriver, kCw2Driver), (std::vector<int>{12, 25}));
  // The MMC form replaces speed setting (5), track parameters (6), track-at-once (9), session
  // closing (11) and the free block query (14), and shares every other entry.
  EXPECT_EQ(DifferingSlots(kCwDriver, kMmcCwDriver), (std::vector<int>{5, 6, 9, 11, 14}));
  EXPECT_EQ(DifferingSlots(kMmcCwDriver, kMmcCw2Driver), (std::vector<int>{12, 25}));
  for (const DriverDescriptor* d : DriverDescriptors()) {
    const auto slots = Slots(*d);
    ASSERT_EQ(slots.size(), 26u);
    for (size_t i = 0; i < slots.size(); ++i) {
      const bool identityOnly = d == &kDefaultDriver;
      // Identity, and the mode sense that shows a unit's capabilities.
      const bool kept = i == 0 || i == 1 || i == 4 || i == 17 || i == 23 || i == 24;
      // The four full drivers must fill every slot. The default driver must fill exactly the kept
      // ones, so an extra entry there fails the test just as a lost one does.
      EXPECT_EQ(slots[i] != nullptr, !identityOnly || kept) << d->name.data() << " entry " << i;
    }
  }
  // Slot 0 is filled in every descriptor, so the null check above cannot tell that the default
  // driver opens in its own way.
  EXPECT_NE(kDefaultDriver.Open, kCwDriver.Open);
  // This form of the entry has nothing to do for a track and succeeds even with null arguments.
  EXPECT_EQ(kCwDriver.SetTrackAtOnce(nullptr, nullptr, nullptr), true);
}

// Every entry of every descriptor, as the engine copies it into a recorder
// object: columns CW, CW2, MMC-CW, MMC-CW2, DEF.
TEST(DriverDescriptorTest, EveryEntryOfEveryDescriptor) {
  // Brings functions of different signatures to one comparable type. The auto parameter can only
  // deduce a name that is not overloaded.
  const auto e = [](auto entry) { return reinterpret_cast<const void*>(entry); };
  const void* const none = nullptr;
  // Rows follow the order of Slots, since they are matched by index; the name in each row only
  // labels a failure.
  const struct {
    const char* entry;
    std::array<const void*, 5> expected;
  } rows[] = {
      {"Open", {e(Open), e(Open), e(Open), e(Open), e(OpenDefault)}},
      {"Close", {e(Close), e(Close), e(Close), e(Close), e(Close)}},
      {"GetWriterCaps",
       {e(GetWriterCaps), e(GetWriterCaps), e(GetWriterCaps), e(GetWriterCaps), none}},
      {"GetCapabilityFlag",
       {e(GetCapabilityFlag), e(GetCapabilityFlag), e(GetCapabilityFlag), e(GetCapabilityFlag),
        none}},
      {"GetDeviceInfo",
       {e(GetDeviceInfo), e(GetDeviceInfo), e(GetDeviceInfo), e(GetDeviceInfo), e(GetDeviceInfo)}},
      {"SetSpeedAndSimulation",
       {e(SetSpeedAndSimulation), e(SetSpeedAndSimulation), e(MmcSetSpeedAndSimulation),
        e(MmcSetSpeedAndSimulation), none}},
      {"SetTrackParameters",
       {e(SetTrackParameters), e(SetTrackParameters), e(MmcSetTrackParameters),
        e(MmcSetTrackParameters), none}},
      {"FlushCache", {e(FlushCache), e(FlushCache), e(FlushCache), e(FlushCache), none}},
      {"PrepareDiscAtOnce",
       {e(PrepareDiscAtOnce), e(PrepareDiscAtOnce), e(PrepareDiscAtOnce), e(PrepareDiscAtOnce),
        none}},
      {"SetTrackAtOnce",
       {e(SetTrackAtOnceAtOnce), e(SetTrackAtOnceAtOnce), e(MmcSetTrackAtOnce),
        e(MmcSetTrackAtOnce), none}},
      {"EndDiscAtOnce",
       {e(EndDiscAtOnce), e(EndDiscAtOnce), e(EndDiscAtOnce), e(EndDiscAtOnce), none}},
      {"CloseSession",
       {e(CloseSession), e(CloseSession), e(MmcCloseSession), e(MmcCloseSession), none}},
      {"WriteBlocks",
       {e(WriteBlocks), e(WriteBlocksTolerant), e(WriteBlocks), e(WriteBlocksTolerant), none}},
      {"GetNextWritableAddress",
       {e(GetNextWritableAddress), e(GetNextWritableAddress), e(GetNextWritableAddress),
        e(GetNextWritableAddress), none}},
      {"GetFreeBlocks",
       {e(GetFreeBlocks), e(GetFreeBlocks), e(MmcGetFreeBlocks), e(MmcGetFreeBlocks), none}},
      {"ReadDiscContents",
       {e(ReadDiscContents), e(ReadDiscContents), e(ReadDiscContents), e(ReadDiscContents), none}},
      {"WaitUntilReady",
       {e(WaitUntilReady), e(WaitUntilReady), e(WaitUntilReady), e(WaitUntilReady), none}},
      {"ModeSense", {e(ModeSense), e(ModeSense), e(ModeSense), e(ModeSense), e(ModeSense)}},
      {"ModeSelect", {e(ModeSelect), e(ModeSelect), e(ModeSelect), e(ModeSelect), none}},
      {"OpenTray", {e(OpenTray), e(OpenTray), e(OpenTray), e(OpenTray), none}},
      {"CloseTray", {e(CloseTray), e(CloseTray), e(CloseTray), e(CloseTray), none}},
      {"LockTray", {e(LockTray), e(LockTray), e(LockTray), e(LockTray), none}},
      {"ReadBlocks", {e(ReadBlocks), e(ReadBlocks), e(ReadBlocks), e(ReadBlocks), none}},
      {"GetDataBuffer",
       {e(GetDataBuffer), e(GetDataBuffer), e(GetDataBuffer), e(GetDataBuffer), e(GetDataBuffer)}},
      {"ResetDevice",
       {e(ResetDevice), e(ResetDevice), e(ResetDevice), e(ResetDevice), e(ResetDevice)}},
      {"WriteBlocksFrom",
       {e(WriteBlocksFrom), e(WriteBlocksFromTolerant), e(WriteBlocksFrom),
        e(WriteBlocksFromTolerant), none}},
  };
  const DriverDescriptor* descriptors[] = {&kCwDriver, &kCw2Driver, &kMmcCwDriver, &kMmcCw2Driver,
                                           &kDefaultDriver};
  ASSERT_EQ(std::size(rows), 26u);
  for (size_t d = 0; d < std::size(descriptors); ++d) {
    const auto slots = Slots(*descriptors[d]);
    // Guards the indexing below: a descriptor list longer than the table would read past its end.
    ASSERT_EQ(slots.size(), std::size(rows));
    for (size_t i = 0; i < slots.size(); ++i)
      EXPECT_EQ(slots[i], rows[i].expected[d])
          << DescriptorShortName(*descriptors[d]) << " " << rows[i].entry;
  }
}

// Only -1 gives an empty name. Numbers without a name of their own, whether zero, negative or far
// too large, share DEFAULTDRV.
TEST(DriverModelNameTest, Names) {
  const struct {
    int driver;
    const char* name;
  } cases[] = {
      {-1, ""},
      {0, "DEFAULTDRV"},
      {6, "DEFAULTDRV"},
      {10, "DEFAULTDRV"},
      {74, "DEFAULTDRV"},
      {-2, "DEFAULTDRV"},
      {999, "DEFAULTDRV"},
      {9, "HP4020"},
      {1, "YAMAHACDR100"},
      {21, "ATAPIRECORDER"},
      {58, "YAMAHACRW2100E"},
      {56, "TEAC_CD_512EB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DriverModelName(c.driver), c.name) << c.driver;
}

// Types 1 to 3 have a mapping, and the values on either side, 0 and 4, give -1 for both kind and
// mode. The null handle shows that the mapping needs no device.
TEST(TrackTypeTest, KindAndModeOfEngineTrackTypes) {
  const struct {
    int32_t type, kind, mode;
  } cases[] = {{0, -1, -1}, {1, 0, 1}, {2, 0, 2}, {3, 4, 15}, {4, -1, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(TrackTypeToCwTrackKind(nullptr, c.type), c.kind) << c.type;
    EXPECT_EQ(TrackTypeToCwMode(nullptr, c.type), c.mode) << c.type;
  }
}

// Audio (type 1) is 2352 bytes whatever the main-channel bits say, and bits 0x02 and 0x04 add to
// that: 2352 + 294 = 2646 and 2352 + 296 = 2648. For the data types the fields decide, so type 2
// gives 2048 with 0x10 but 0 with no field. Unknown type 6 has no main data, yet 0x02 still counts
// its 294 bytes.
TEST(ReadCdBytesPerSectorTest, FieldsSizeTheSector) {
  const struct {
    uint32_t type, fields, bytes;
  } cases[] = {
      {1, 0x00, 2352}, {1, 0x02, 2646}, {1, 0x04, 2648}, {1, 0xF8, 2352},
      {2, 0x10, 2048}, {2, 0xB8, 2352}, {2, 0x00, 0},    {3, 0x10, 2336},
      {3, 0xB0, 2352}, {4, 0xF8, 2352}, {4, 0x10, 2048}, {5, 0xF0, 2352},
      {5, 0x10, 2328}, {6, 0x10, 0},    {6, 0x02, 294},  {0, 0xF8, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadCdBytesPerSector({0, 1, c.type, c.fields}), c.bytes)
        << c.type << " " << std::hex << c.fields;
  }
}

// Gives each test a plain ScsiDevice under the MMC-CW descriptor. Tests that need another device
// class, inquiry text or descriptor call MakeHandle again, which replaces the handle.
class EntriesTest : public drivers_test::DriverBench {
 protected:
  void SetUp() override {
    MakeHandle<devlib::ScsiDevice>(InquiryData(5, "ACME", "WRITER", "1.23"), &kMmcCwDriver);
  }
  std::vector<int32_t> Codes() {
    std::vector<int32_t> codes;
    // Take also empties the source, so each call returns only the codes posted since the last one.
    for (const Posted& p : source->Take())
      codes.push_back(p.code);
    return codes;
  }
};

TEST_F(EntriesTest, DeviceInfoFromTheInquiryData) {
  Bytes inquiry = InquiryData(5, "YAMAHA", "CRW2100E", "1.0H");
  // Byte 1 holds the removable-medium bit and byte 2 the version. Both must reach the record
  // unchanged, as inquiryFlags and inquiryVersion.
  inquiry[1] = 0x80;
  inquiry[2] = 0x02;
  fake_.Push(ScsiAnswer::Ok(inquiry));
  DeviceInfoRecord info;
  // The pattern leaves no zero bytes behind, so each string compared below must have been
  // terminated by the entry itself.
  std::memset(&info, 0x5A, sizeof info);
  ASSERT_TRUE(GetDeviceInfo(handle.get(), &info));
  EXPECT_EQ(info.deviceType, 5);
  EXPECT_STREQ(info.vendor, "YAMAHA  ");
  EXPECT_STREQ(info.product, "CRW2100E        ");
  EXPECT_STREQ(info.revision, "1.0H");
  EXPECT_STREQ(info.vendorProduct, "YAMAHA  CRW2100E        ");
  EXPECT_EQ(info.hostAdapter, 0);
  EXPECT_EQ(info.target, 1);
  EXPECT_EQ(info.lun, 0);
  EXPECT_EQ(info.inquiryVersion, 2);
  EXPECT_EQ(info.inquiryFlags, 0x80);
  // An unidentified unit: no model of its own.
  std::string label = "MMC-CW-DRVDEFAULTDRV";
  label.resize(31, ' ');
  EXPECT_STREQ(info.driverLabel, label.c_str());

  // Only the descriptor changes while the device stays, which shows that the first half of the
  // label comes from the handle. A pushed answer serves one command, so the inquiry is queued
  // again.
  handle->descriptor = &kDefaultDriver;
  fake_.Push(ScsiAnswer::Ok(inquiry));
  ASSERT_TRUE(kDefaultDriver.GetDeviceInfo(handle.get(), &info));
  label = "DEF-DRVDEFAULTDRV";
  label.resize(31, ' ');
  EXPECT_STREQ(info.driverLabel, label.c_str());
  // Covers both calls above: a successful query posts no report.
  EXPECT_TRUE(source->Take().empty());
}

TEST_F(EntriesTest, DriverLabelNamesTheIdentifiedModel) {
  // Stored before the handle is made, so that the setting is in place when the new device is
  // identified.
  SetDriveValue("YAMAHA  CRW2100E", "Device", "YAMAHACRW2100E");
  MakeHandle<devlib::ScsiDevice>(InquiryData(5, "YAMAHA", "CRW2100E"), &kMmcCw2Driver);
  // 58 is the number DriverModelName turns into YAMAHACRW2100E. Checking it first separates a
  // failed identification from a badly built label.
  ASSERT_EQ(handle->device->GetDriverId(), 58);
  fake_.Push(ScsiAnswer::Ok(InquiryData(5, "YAMAHA", "CRW2100E")));
  DeviceInfoRecord info{};
  ASSERT_TRUE(GetDeviceInfo(handle.get(), &info));
  // 11 characters of driver name and 14 of model name leave 6 blanks of padding.
  std::string label = "MMC-CW2-DRVYAMAHACRW2100E";
  label.resize(31, ' ');
  EXPECT_STREQ(info.driverLabel, label.c_str());
}

TEST_F(EntriesTest, DeviceInfoFailsWhenInquiryDoes) {
  fake_.Push(ScsiAnswer::Check(4, 0x44, 0x00));
  DeviceInfoRecord info{};
  EXPECT_FALSE(GetDeviceInfo(handle.get(), &info));
  const std::vector<Posted> posted = source->Take();
  // An assertion rather than an expectation, because back() on an empty list is undefined.
  ASSERT_FALSE(posted.empty());
  EXPECT_TRUE(IsLocation(posted.back()));
  // The location report names the source file of the entry that failed, here the one holding
  // GetDeviceInfo.
  EXPECT_NE(posted.back().message.find("drv_cwtools"), std::string::npos);
}

TEST_F(EntriesTest, WriterCapsAndTheTrayFlagAreSeparateAnswers) {
  WriterCapsRecord caps;
  // A filler that is neither 0 nor 1 tells a field that was written from one left alone.
  std::memset(&caps, 0x7F, sizeof caps);
  ASSERT_TRUE(GetWriterCaps(handle.get(), &caps));
  ASSERT_NE(caps.writeSpeeds, nullptr);
  // The record borrows the device's own speed list instead of copying it, so the pointer must not
  // be freed or used after the device is gone.
  EXPECT_EQ(caps.writeSpeeds, handle->device->GetWriteSpeeds());
  EXPECT_EQ(caps.maxReadSpeed, 1u);
  EXPECT_EQ(caps.reservedFlag, 0);
  EXPECT_EQ(caps.daoSupported, 0);
  // Still the filler, since GetWriterCaps does not touch this field. A caller that needs the tray
  // flag has to call GetCapabilityFlag on the same record too.
  EXPECT_EQ(caps.canLoadTray, 0x7F);
  ASSERT_TRUE(GetCapabilityFlag(handle.get(), &caps));
  EXPECT_EQ(caps.canLoadTray, 1);
}

// Each tray entry posts one report before its command and one after. Success ends with the begin
// code plus one (9 then 10, 11 then 12), while failure has a negative code of its own for each
// direction.
TEST_F(EntriesTest, TrayReports) {
  const struct {
    TrayEntry entry;
    bool succeeds;
    zelk::Operation op;
    int32_t begin, end;
  } cases[] = {
      {OpenTray, true, zelk::Operation::OpenTray, 9, 10},
      {OpenTray, false, zelk::Operation::OpenTray, 9, -2},
      {CloseTray, true, zelk::Operation::CloseTray, 11, 12},
      {CloseTray, false, zelk::Operation::CloseTray, 11, -3},
  };
  for (const auto& c : cases) {
    fake_.Push(c.succeeds ? ScsiAnswer::Ok() : ScsiAnswer::Check(2, 0x3A, 0x00));
    EXPECT_EQ(c.entry(handle.get()), c.succeeds);
    ASSERT_EQ(fake_.Cdbs().size(), 1u);
    EXPECT_EQ(fake_.Cdbs()[0][0], 0x1B);
    // Cleared in each round, because the size check above expects exactly one command per call.
    fake_.ClearLog();
    const std::vector<Posted> posted = source->Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].op, c.op);
    EXPECT_EQ(posted[0].phase, zelk::Phase::Begin);
    EXPECT_EQ(posted[0].code, c.begin);
    EXPECT_EQ(posted[1].op, c.op);
    EXPECT_EQ(posted[1].phase, c.succeeds ? zelk::Phase::Done : zelk::Phase::Failed);
    EXPECT_EQ(posted[1].code, c.end);
  }
}

// Locks nest: two locks need two unlocks before the medium may be removed. In the steps the count
// goes 1, 2, 1, 0, 0 and the prevent bit 1, 1, 1, 0, 0, so the first unlock still sends a prevent
// command.
TEST_F(EntriesTest, LockTrayCountsLocksAndAllowsRemovalOnlyAtZero) {
  fake_.Standing(0x1E, ScsiAnswer::Ok());
  const struct {
    uint8_t lock;
    int32_t count;
    uint8_t prevent;
    int32_t begin, done;
  } steps[] = {
      {1, 1, 1, 13, 15}, {1, 2, 1, 13, 15}, {0, 1, 1, 14, 16},
      {0, 0, 0, 14, 16}, {0, 0, 0, 14, 16},  // never below zero
  };
  for (const auto& s : steps) {
    EXPECT_TRUE(LockTray(handle.get(), s.lock));
    EXPECT_EQ(handle->lockCount, s.count);
    // Every call sends its command, even when the prevent state stays as it was, as in the second
    // lock and the last unlock.
    ASSERT_EQ(fake_.Cdbs().size(), 1u);
    EXPECT_EQ(fake_.Cdbs()[0], (Bytes{0x1E, 0, 0, 0, s.prevent, 0}));
    fake_.ClearLog();
    const std::vector<Posted> posted = source->Take();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].op, zelk::Operation::LockTray);
    EXPECT_EQ(posted[0].phase, zelk::Phase::Begin);
    EXPECT_EQ(posted[0].code, s.begin);
    EXPECT_TRUE(posted[0].hasCount);
    // The report posted before the command already carries the new count, so the count is updated
    // before the drive has answered.
    EXPECT_EQ(posted[0].count, s.count);
    EXPECT_EQ(posted[0].bagSize, 1);
    EXPECT_EQ(posted[1].code, s.done);
    EXPECT_EQ(posted[1].phase, zelk::Phase::Done);
  }
  // The failure code follows the direction asked for, not the count.
  fake_.Standing(0x1E, ScsiAnswer::Check(5, 0x24, 0x00));
  EXPECT_FALSE(LockTray(handle.get(), 1));
  EXPECT_EQ(Codes(), (std::vector<int32_t>{13, -4}));
  EXPECT_FALSE(LockTray(handle.get(), 0));
  EXPECT_EQ(Codes(), (std::vector<int32_t>{14, -5}));
}

// A short time-out means a single test without any sleep, so the clock stays at 0 although the
// unit never gets ready.
TEST_F(EntriesTest, WaitUntilReadyTestsOnceForShortTimeOuts) {
  fake_.Standing(0x00, ScsiAnswer::Check(2, 0x04, 0x01));
  EXPECT_FALSE(WaitUntilReady(handle.get(), 1500));
  EXPECT_EQ(fake_.Cdbs().size(), 1u);
  EXPECT_EQ(clock_.NowMs(), 0u);
  fake_.ClearLog();
  fake_.Standing(0x00, ScsiAnswer::Ok());
  // A long time-out also ends after one command when the unit is ready at once.
  EXPECT_TRUE(WaitUntilReady(handle.get(), 8000));
  EXPECT_EQ(fake_.Cdbs().size(), 1u);
}

// With a time-out of 8000 ms there are up to four tests, 2000 ms apart. No sleep follows the last
// one, so a unit that never gets ready costs 6000 ms and not the full time-out.
TEST_F(EntriesTest, WaitUntilReadyTestsFourTimesForLongTimeOuts) {
  fake_.Standing(0x00, ScsiAnswer::Check(2, 0x04, 0x01));
  std::vector<uint64_t> testedAt;
  // Called once per sleep, after the fake clock has moved on, so the first recorded time is 2000
  // and not 0.
  clock_.SetSleepHook([&](uint32_t) { testedAt.push_back(clock_.NowMs()); });
  EXPECT_FALSE(WaitUntilReady(handle.get(), 8000));
  EXPECT_EQ(fake_.Cdbs().size(), 4u);
  EXPECT_EQ(testedAt, (std::vector<uint64_t>{2000, 4000, 6000}));
  EXPECT_EQ(clock_.NowMs(), 6000u);

  // Ready at the third test.
  fake_.ClearLog();
  // Queued answers are used up in order before the standing "not ready" answer applies again.
  fake_.Push(ScsiAnswer::Check(2, 0x04, 0x01));
  fake_.Push(ScsiAnswer::Check(2, 0x04, 0x01));
  fake_.Push(ScsiAnswer::Ok());
  EXPECT_TRUE(WaitUntilReady(handle.get(), 8000));
  EXPECT_EQ(fake_.Cdbs().size(), 3u);
  // The clock runs on from 6000, and the two sleeps before the third test add 4000 in a row of
  // waits only if each lasted 2000 less; here they end at 8000.
  EXPECT_EQ(clock_.NowMs(), 8000u);
}

// A null destination turns the call into a size query. It fills in the sector size, sends no
// command and leaves bytesRead at its old value, so a caller must not read a count from it.
TEST_F(EntriesTest, ReadBlocksOnlyAsksTheSectorSizeWithoutDestination) {
  const ReadBlocksRequest request{100, 10, kSectorCdda, 0};
  uint32_t bytesRead = 77, bytesPerSector = 0;
  EXPECT_TRUE(ReadBlocks(handle.get(), nullptr, 100000, &request, &bytesRead, &bytesPerSector));
  EXPECT_EQ(bytesPerSector, 2352u);
  EXPECT_EQ(bytesRead, 77u);
  EXPECT_TRUE(fake_.commands().empty());
}

TEST_F(EntriesTest, ReadBlocksMovesWholeSectorsOfAtMost65535Bytes) {
  // READ CD of CD-DA sectors.
  MakeHandle<devlib::Dev_ATAPIROM>(InquiryData(5, "ACME", "WRITER"), &kMmcCwDriver);
  // 27 sectors make 63504 bytes, while 28 would make 65856 and pass the 65535 limit. The
  // destination could hold 42 sectors and the request asks for 100, so the transfer limit is what
  // decides here.
  Bytes audio(27 * 2352);
  for (size_t i = 0; i < audio.size(); ++i)
    audio[i] = static_cast<uint8_t>(i * 7);
  fake_.Standing(0xBE, ScsiAnswer::Ok(audio));
  std::vector<uint8_t> destination(100000, 0xEE);
  const ReadBlocksRequest request{16, 100, kSectorCdda, 0};
  uint32_t bytesRead = 0, bytesPerSector = 0;
  ASSERT_TRUE(
      ReadBlocks(handle.get(), destination.data(), 100000, &request, &bytesRead, &bytesPerSector));
  // Success can mean fewer sectors than requested. A caller has to go by bytesRead and ask again
  // for the rest.
  EXPECT_EQ(bytesRead, 63504u);
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), destination.begin()));
  // The first byte after the data keeps its filler, so nothing was copied beyond the sectors read.
  EXPECT_EQ(destination[63504], 0xEE);
  ASSERT_EQ(fake_.commands().size(), 1u);
  EXPECT_EQ(fake_.commands()[0].length, 63504u);
  // Address 0x10 is the requested sector 16 and length 0x1B is 27, the shortened count and not the
  // 100 asked for.
  EXPECT_EQ(fake_.Cdbs()[0], Hex("BE 04 00 00 00 10 00 00 1B 10 00 00"));
}

TEST_F(EntriesTest, ReadBlocksFailures) {
  std::vector<uint8_t> destination(4096);
  uint32_t bytesRead = 99, bytesPerSector = 99;
  // Type 6 with user data has a sector size of 0, so the call fails before any command is sent,
  // and it clears both outputs.
  const ReadBlocksRequest unknownType{0, 1, 6, 0x10};
  EXPECT_FALSE(ReadBlocks(handle.get(), destination.data(), 4096, &unknownType, &bytesRead,
                          &bytesPerSector));
  EXPECT_EQ(bytesRead, 0u);
  EXPECT_EQ(bytesPerSector, 0u);
  EXPECT_TRUE(fake_.commands().empty());

  // Both READ(10) and READ CD are made to fail, so the result does not depend on which of them the
  // device uses for mode 1 sectors.
  fake_.Standing(0x28, ScsiAnswer::Check(3, 0x11, 0x00));
  fake_.Standing(0xBE, ScsiAnswer::Check(3, 0x11, 0x00));
  const ReadBlocksRequest mode1{0, 1, kSectorMode1, kFieldUserData};
  bytesRead = 99;
  EXPECT_FALSE(
      ReadBlocks(handle.get(), destination.data(), 4096, &mode1, &bytesRead, &bytesPerSector));
  EXPECT_EQ(bytesRead, 0u);
  // The size comes from the request and is set even though the read fails; only the byte count
  // drops to 0.
  EXPECT_EQ(bytesPerSector, 2048u);
  const std::vector<Posted> posted = source->Take();
  ASSERT_GE(posted.size(), 2u);
  // The location comes first and the decoded sense text last. The size check above keeps these
  // indexes within the list.
  EXPECT_TRUE(IsLocation(posted[posted.size() - 2]));
  EXPECT_TRUE(posted.back().message.starts_with("SCSI_ERROR: MEDIUM ERROR"));
}

TEST_F(EntriesTest, AnUnknownWriteAddressIsReportedAsAFailure) {
  fake_.Standing(0x43, ScsiAnswer::Check(3, 0x02, 0x00));
  // An unreadable table of contents gives -1 together with an error report.
  EXPECT_EQ(NextWritableAddress(handle.get(), 3, 1), -1);
  const std::vector<Posted> posted = source->Take();
  ASSERT_GE(posted.size(), 2u);
  EXPECT_TRUE(IsLocation(posted[posted.size() - 2]));
  EXPECT_TRUE(posted.back().message.starts_with("SCSI_ERROR: MEDIUM ERROR"));

  // A blank disc is an answer, not a failure.
  fake_.Standing(0x43, ScsiAnswer::Check(8, 0x00, 0x00));
  // A negative result is therefore not a failure in itself: -150 is the answer for a blank disc,
  // and only -1 says that the address is unknown.
  EXPECT_EQ(NextWritableAddress(handle.get(), 3, 1), -150);
  EXPECT_TRUE(source->Take().empty());
}

TEST_F(EntriesTest, DataBufferIsTheDevicesTransferBuffer) {
  // The same pointer, not a copy: data put there by the caller sits directly in the device's
  // transfer buffer. A null handle gives a null buffer instead of a crash.
  EXPECT_EQ(GetDataBuffer(handle.get()), handle->device->TransferBuffer());
  EXPECT_EQ(GetDataBuffer(nullptr), nullptr);
  // For this device the reset sends nothing over the bus.
  ResetDevice(handle.get());
  EXPECT_TRUE(fake_.commands().empty());
}

}  // namespace
}  // namespace drivers
