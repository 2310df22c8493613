/*
 * Checks the bus scan queries against a scripted SCSI bus: adapter and target counts, the inquiry
 * text of a unit and its device type. Each test sets a device type and a standing answer to
 * INQUIRY before it asks, and a failed inquiry must look the same as an empty target.
 */
#include "engine/drivers/bus_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/engine/drivers/drivers_test_support.h"

namespace drivers {
namespace {

using devlib_test::Bytes;
using devlib_test::InquiryData;
using devlib_test::ScsiAnswer;

class BusScanTest : public drivers_test::DriverBench {};

TEST_F(BusScanTest, AdaptersAndTargets) {
  EXPECT_EQ(GetHostAdapterCountChecked(), 1);
  fake_.SetAdapter("scsi", 16);
  EXPECT_EQ(GetHostAdapterMaxTargets(0), 16);
}

TEST_F(BusScanTest, InquiryTextOfACdUnitLosesItsTrailingBlanks) {
  fake_.SetDeviceType(1, 5);
  fake_.Standing(0x12, ScsiAnswer::Ok(InquiryData(5, "ACME", "WRITER")));
  char text[kTargetInquiryTextSize];
  // Filled with 'x' so that a byte left unwritten would show in the comparison of the whole
  // buffer.
  std::memset(text, 'x', sizeof text);
  ASSERT_TRUE(GetTargetInquiryText(0, 1, text));
  // 8 characters of padded vendor and 6 of product leave 11 of the 25 bytes, all of which must be
  // zero.
  EXPECT_EQ(std::string(text, sizeof text), std::string("ACME    WRITER") + std::string(11, '\0'));
  EXPECT_EQ(GetTargetDeviceType(0, 1), 5);
  // A probe reads nothing else and leaves no devices list behind.
  for (const Bytes& cdb : fake_.Cdbs())
    EXPECT_EQ(cdb[0], 0x12);
  EXPECT_TRUE(std::filesystem::is_empty(folder_ + "/settings"));
  for (const auto& entry : std::filesystem::directory_iterator(folder_))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(BusScanTest, OtherUnitsKeepTheirWholeText) {
  fake_.SetDeviceType(1, 0);
  fake_.Standing(0x12, ScsiAnswer::Ok(InquiryData(0, "DISKCO", "BIG DISK")));
  char text[kTargetInquiryTextSize];
  ASSERT_TRUE(GetTargetInquiryText(0, 1, text));
  // Vendor padded to 8 and product to 16 give 24 characters, leaving the last byte for the
  // terminator.
  EXPECT_STREQ(text, "DISKCO  BIG DISK        ");
  EXPECT_EQ(GetTargetDeviceType(0, 1), 0);
}

TEST_F(BusScanTest, NoUnitAtTheTarget) {
  char text[kTargetInquiryTextSize];
  EXPECT_FALSE(GetTargetInquiryText(0, 2, text));
  EXPECT_EQ(GetTargetDeviceType(0, 2), -1);
  fake_.SetDeviceType(1, 5);
  // Now a unit is present but its INQUIRY fails, which must give the same answers.
  fake_.Standing(0x12, ScsiAnswer::Check(4, 0x44, 0x00));
  EXPECT_FALSE(GetTargetInquiryText(0, 1, text));
  EXPECT_EQ(GetTargetDeviceType(0, 1), -1);
}

}  // namespace
}  // namespace drivers
