// The JVC and TEAC family table: every class made by the factory for its
// driver number, built on the class its units build on, with the family's
// fixed answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "engine/devlib/models/model_list.h"
#include "engine/drivers/device_factory.h"
#include "tests/devlib/dynamic_type.h"
#include "tests/devlib/models/jvc_teac_rows.h"

namespace {

using devlib::JvcTeacRecorder;

// Copies a speed list up to its terminating zero, which is not copied, so lists of different
// lengths compare as vectors. The pointer must not be null, and a list that starts with zero gives
// an empty vector.
std::vector<int32_t> Speeds(const int32_t* list) {
  std::vector<int32_t> speeds;
  while (*list != 0)
    speeds.push_back(*list++);
  return speeds;
}

TEST(JvcTeacModels, EveryClassIsMadeForItsDriverNumberWithTheFamilysAnswers) {
  zelk::AspiManager manager;
  // The row table and the model list must agree in size, so a family class added to only one of
  // them stops the test here.
  ASSERT_EQ(std::ranges::count(devlib::Models(), "jvc_teac", &devlib::ModelEntry::family),
            std::ssize(model_bench::kJvcTeacRows));
  for (const model_bench::ModelRow& r : model_bench::kJvcTeacRows) {
    SCOPED_TRACE(r.className);
    // The driver number is itself the index into the factory's rows, so reordering those rows
    // breaks this check.
    EXPECT_EQ(drivers::DeviceClassRows()[r.driver].className, r.className);
    const auto device = drivers::CreateDeviceForDriver(r.driver, 0, 0, manager);
    ASSERT_TRUE(device);
    EXPECT_EQ(devlib_test::DynamicType(*device), *r.type);
    // The reference form throws std::bad_cast if the class is not of the family, which ends the
    // test before any later row.
    auto& recorder = dynamic_cast<JvcTeacRecorder&>(*device);
    EXPECT_EQ(recorder.Model().className, r.className);
    EXPECT_TRUE(recorder.SupportsDAO());
    EXPECT_TRUE(recorder.VerifyTrack());
    // The CD-R56S answers as the page-05 recorders whose bodies it writes with.
    const bool page05 = r.driver == 39;
    EXPECT_EQ(recorder.CapabilityFlag46(), page05);
    EXPECT_TRUE(recorder.CapabilityFlag47());
    EXPECT_EQ(recorder.GetDataBlockSize(), 2352);
    EXPECT_EQ(recorder.GetMode2BlockSize(), 2352);
    EXPECT_EQ(recorder.RememberedPause(), 2);
    EXPECT_EQ(recorder.TrackCounter(), 0);
    const bool jvc = std::string(r.className).starts_with("Dev_JVC");
    // The JVC prefix is tested first; of the rest, driver 39 alone adds speed 6, so drivers 12 and
    // 30 expect 1, 2, 4.
    const std::vector<int32_t> speeds = jvc      ? std::vector<int32_t>{1, 2}
                                        : page05 ? std::vector<int32_t>{1, 2, 4, 6}
                                                 : std::vector<int32_t>{1, 2, 4};
    EXPECT_EQ(Speeds(recorder.GetWriteSpeeds()), speeds);
    // Drivers 17 and 34 are Dev_JVC2020 and Dev_JVC2042; Dev_JVC2010 and the TEAC classes stay at
    // 2.
    const bool fast = r.driver == 17 || r.driver == 34;
    EXPECT_EQ(recorder.GetMaxReadSpeed(), fast ? 6 : 2);
    // Only the XR-W2042 units blank a disc.
    EXPECT_EQ(recorder.CanEraseDisc(), r.driver == 34);
    EXPECT_FALSE(recorder.CapabilityFlag51());
  }
}

TEST(JvcTeacModels, EachClassBuildsOnItsUnitsPredecessor) {
  zelk::AspiManager manager;
  // Constructed directly, without the factory, so only the inheritance is under test.
  devlib::Dev_JVC2042 jvc2042(manager);
  EXPECT_NE(dynamic_cast<devlib::Dev_JVC2020*>(&jvc2042), nullptr);
  EXPECT_NE(dynamic_cast<devlib::Dev_JVC2010*>(&jvc2042), nullptr);
  devlib::Dev_TEAC55S teac55s(manager);
  // The pointer form yields null on a mismatch, so the remaining checks still run.
  EXPECT_NE(dynamic_cast<devlib::Dev_TEAC*>(&teac55s), nullptr);
  EXPECT_NE(dynamic_cast<devlib::Dev_JVC2010*>(&teac55s), nullptr);
  // The name must be the class's own, not one left from a base.
  EXPECT_EQ(teac55s.Model().className, "Dev_TEAC55S");
}

}  // namespace
