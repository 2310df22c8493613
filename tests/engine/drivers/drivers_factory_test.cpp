/*
 * Pins down how a driver number becomes a device object. The tests first hold the class table
 * against the identification tables, then create devices straight from numbers, and last go
 * through Open, OpenDefault and Close on a fake bus. A number with a class in the table gets that
 * class, -1 gets nothing, and other numbers without one get a class picked by the host adapter. An
 * open handle holds one reference on the manager until Close, which the Open tests count.
 */
#include "engine/drivers/device_factory.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/devlib/drive_table.h"
#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/devlib/models/dev_atapi_rom.h"
#include "engine/drivers/driver_descriptor.h"
#include "engine/drivers/drv_cwtools.h"
#include "tests/devlib/dynamic_type.h"
#include "tests/engine/drivers/drivers_test_support.h"

namespace drivers {
namespace {

using devlib_test::InquiryData;
using devlib_test::ScsiAnswer;

TEST(DeviceFactoryTest, EveryDriverNumberOfTheIdentificationTableHasItsRow) {
  std::set<int> numbers;
  for (const devlib::InquiryRow& row : devlib::InquiryRows())
    numbers.insert(row.driver);
  for (const devlib::DriverName& name : devlib::DriverNames())
    numbers.insert(name.driver);
  // -1 is no index into the table, and creating a device for it yields null, so it leaves the set
  // before the range checks.
  numbers.erase(-1);
  ASSERT_FALSE(numbers.empty());
  EXPECT_EQ(*numbers.rbegin(), 73);
  const auto rows = DeviceClassRows();
  // Rows 0 to 73 make 74, so the driver number doubles as the index. A smaller table would put
  // rows[73] below past the end, which is why this check is an assert.
  ASSERT_EQ(rows.size(), 74u);
  for (int number : numbers) {
    ASSERT_GE(number, 0);
    EXPECT_EQ(rows[number].driver, number);
  }
  // The numbers that name no model of their own are exactly those without a
  // class.
  for (const DeviceClassRow& row : rows)
    EXPECT_EQ(row.className.empty(), DriverModelName(row.driver) == "DEFAULTDRV") << row.driver;
}

class FactoryBench : public drivers_test::DriverBench {
 protected:
  std::unique_ptr<devlib::ScsiDevice> Create(int driver) {
    return CreateDeviceForDriver(driver, 0, 1, manager_);
  }
};

TEST_F(FactoryBench, ClassesOfTheirOwn) {
  std::unique_ptr<devlib::ScsiDevice> device = Create(21);
  ASSERT_TRUE(device);
  EXPECT_EQ(devlib_test::DynamicType(*device), typeid(devlib::Dev_ATAPIRecorder));
  device = Create(20);
  ASSERT_TRUE(device);
  EXPECT_EQ(devlib_test::DynamicType(*device), typeid(devlib::Dev_ATAPIROM));
  EXPECT_FALSE(Create(-1));
}

// Every number that names a model has that model's class: no unit of a
// known model falls back to a class that does not know its habits.
TEST(DeviceFactoryTest, EveryNamedModelHasItsClass) {
  zelk::AspiManager manager;
  for (const DeviceClassRow& row : DeviceClassRows()) {
    if (row.className.empty())
      continue;
    SCOPED_TRACE(std::string(row.className));
    ASSERT_NE(row.create, nullptr);
    EXPECT_TRUE(row.create(manager));
  }
}

TEST_F(FactoryBench, NumbersWithoutAClassFollowTheHostAdaptersTargetCount) {
  // 0, 6, 7, 8 and 10 lie inside the table's range but have no class, 74 is the first number past
  // its last row, and -2 shows that being negative is not enough to be refused as -1 is.
  for (int driver : {0, 6, 7, 8, 10, 74, -2, 1000}) {
    fake_.SetAdapter("atapi", 2);
    std::unique_ptr<devlib::ScsiDevice> device = Create(driver);
    ASSERT_TRUE(device);
    EXPECT_EQ(devlib_test::DynamicType(*device), typeid(devlib::Dev_ATAPIRecorder)) << driver;
    fake_.SetAdapter("scsi", 8);
    device = Create(driver);
    ASSERT_TRUE(device);
    EXPECT_EQ(devlib_test::DynamicType(*device), typeid(devlib::ScsiDevice)) << driver;
  }
}

class OpenTest : public drivers_test::DriverBench {
 protected:
  zelk::Ref<zelk::IValueBag> Settings(int driver) {
    zelk::Ref<zelk::IValueBag> bag = zelk::MakeValueBag();
    // Going through uint32_t stores -1 as 0xFFFFFFFF, whatever the width of BagValue, and Open
    // still has to refuse it.
    bag->SetValue(kDriverNumberSetting, static_cast<zelk::BagValue>(static_cast<uint32_t>(driver)),
                  zelk::kValueInt);
    return bag;
  }
  void UnitAtTarget1() {
    fake_.SetDeviceType(1, 5);
    fake_.Standing(0x12, ScsiAnswer::Ok(InquiryData(5, "ACME", "WRITER")));
  }
};

TEST_F(OpenTest, OpensTheClassOfTheDriverNumberAndHoldsTheManager) {
  UnitAtTarget1();
  fake_.SetAdapter("scsi", 8);
  const int32_t before = drivers_test::RefCount(manager.get());
  DriverHandle* opened = drivers::Open(0, 1, manager.get(), Settings(21).get());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(devlib_test::DynamicType(*opened->device), typeid(devlib::Dev_ATAPIRecorder));
  EXPECT_TRUE(opened->device->IsOpen());
  EXPECT_EQ(opened->descriptor, nullptr);
  EXPECT_EQ(opened->messageSource, nullptr);
  EXPECT_EQ(opened->lockCount, 0);
  ASSERT_TRUE(opened->transport);
  EXPECT_EQ(opened->transport->GetTarget(), 1);
  EXPECT_EQ(drivers_test::RefCount(manager.get()), before + 1);
  Close(opened);
  EXPECT_EQ(drivers_test::RefCount(manager.get()), before);
  Close(nullptr);
}

TEST_F(OpenTest, FailuresLeaveNothingBehind) {
  UnitAtTarget1();
  const int32_t before = drivers_test::RefCount(manager.get());

  // An empty bag has no driver number, so Open fails before a single command goes to the unit. The
  // -1 case below is stopped just as early.
  zelk::Ref<zelk::IValueBag> empty = zelk::MakeValueBag();
  EXPECT_EQ(drivers::Open(0, 1, manager.get(), empty.get()), nullptr);
  EXPECT_TRUE(fake_.commands().empty());

  EXPECT_EQ(drivers::Open(0, 1, manager.get(), Settings(-1).get()), nullptr);
  EXPECT_TRUE(fake_.commands().empty());

  // Nothing answers at target 2.
  EXPECT_EQ(drivers::Open(0, 2, manager.get(), Settings(21).get()), nullptr);
  EXPECT_EQ(OpenDefault(0, 2, manager.get(), nullptr), nullptr);
  // One comparison covers the four failed calls above: a reference kept by one of them would show
  // here.
  EXPECT_EQ(drivers_test::RefCount(manager.get()), before);
}

TEST_F(OpenTest, DefaultDescriptorOpensAPlainScsiDevice) {
  UnitAtTarget1();
  // With this adapter a number without a class would give Dev_ATAPIRecorder. OpenDefault gives the
  // plain ScsiDevice all the same, so it does not follow that rule.
  fake_.SetAdapter("atapi", 2);
  DriverHandle* opened = OpenDefault(0, 1, manager.get(), nullptr);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(devlib_test::DynamicType(*opened->device), typeid(devlib::ScsiDevice));
  Close(opened);
}

}  // namespace
}  // namespace drivers
