// The family tables: every class reached from the factory by its driver
// number, and the speed each table of the configurations makes of a code.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/models/cue/cue_classes.h"
#include "engine/devlib/models/model_list.h"
#include "engine/devlib/models/reported_write_speeds.h"
#include "engine/drivers/device_factory.h"
#include "tests/devlib/dynamic_type.h"
#include "tests/devlib/models/cue_rows.h"

namespace {

using devlib::CueRecorder;
using devlib::SpeedTable;

// The driver number the model list gives a class; -1 for none.
int DriverOf(std::string_view className) {
  for (const devlib::ModelEntry& model : devlib::Models()) {
    if (model.className == className)
      return model.driver;
  }
  return -1;
}

// Walks the model list, keeps the two families and checks that list entry, device table row and
// created object agree on one class. The checks run from the list towards the bench rows, so a
// bench row whose class is not listed shows up only in the totals at the end.
TEST(CueModels, EveryFamilyClassIsMadeForItsDriverNumber) {
  zelk::AspiManager manager;
  std::set<int> seen;
  for (const devlib::ModelEntry& model : devlib::Models()) {
    if (model.family != "cue" && model.family != "atapi_special")
      continue;
    SCOPED_TRACE(std::string(model.className));
    EXPECT_TRUE(seen.insert(model.driver).second);
    // The driver number is used directly as the index into the table, so a row inserted or left
    // out there shifts the later classes and fails the name check.
    const drivers::DeviceClassRow& row = drivers::DeviceClassRows()[model.driver];
    EXPECT_EQ(row.className, model.className);
    EXPECT_EQ(row.create, model.create);
    const auto device = drivers::CreateDeviceForDriver(model.driver, 0, 0, manager);
    ASSERT_TRUE(device);
    // Without this flag a listed class that has no bench row would pass, because the loop below
    // would find nothing to compare.
    bool listed = false;
    for (const model_bench::ModelRow& r : model_bench::kCueRows) {
      if (r.driver == model.driver) {
        listed = true;
        EXPECT_EQ(devlib_test::DynamicType(*device), *r.type);
        EXPECT_EQ(std::string(r.className), model.className);
        EXPECT_EQ(device->SupportsDAO(), r.discAtOnce);
      }
    }
    EXPECT_TRUE(listed);
  }
  // An entry missing from the model list is never visited above, so only the count reveals it: 19
  // cue models and four special classes make 23.
  EXPECT_EQ(seen.size(), 23u);
  EXPECT_EQ(devlib::cue::CueModels().size(), 19u);
}

TEST(CueModels, CommonAnswersOfTheFamily) {
  zelk::AspiManager manager;
  for (const devlib::cue::CueModel& model : devlib::cue::CueModels()) {
    SCOPED_TRACE(std::string(model.className));
    const auto device = drivers::CreateDeviceForDriver(DriverOf(model.className), 0, 0, manager);
    ASSERT_TRUE(device);
    // The reference cast throws if the factory made a class outside CueRecorder, which ends the
    // test at this model.
    auto& recorder = dynamic_cast<CueRecorder&>(*device);
    // Compares addresses, not contents: the recorder must refer to the table's own entry.
    EXPECT_EQ(&recorder.Model(), &model);
    EXPECT_TRUE(recorder.SupportsDAO());
    EXPECT_EQ(recorder.GetDataBlockSize(), 2352);
    EXPECT_EQ(recorder.GetMode2BlockSize(), 2352);
    EXPECT_FALSE(recorder.CapabilityFlag47());
    EXPECT_TRUE(recorder.CapabilityFlag46());
    EXPECT_FALSE(recorder.CapabilityFlag51());
    // The exception goes by exact name, so a model derived from Dev_Yamaha401 must still answer
    // true.
    EXPECT_EQ(recorder.CanEraseDisc(), model.className != "Dev_Yamaha401");
  }
  // The 4001 is a 401 with its own answers.
  devlib::Dev_YamahaCRW4001 crw4001(manager);
  EXPECT_NE(dynamic_cast<devlib::Dev_Yamaha401*>(&crw4001), nullptr);
  EXPECT_EQ(crw4001.Model().className, "Dev_YamahaCRW4001");
  EXPECT_FALSE(crw4001.EraseLastSession());
}

TEST(CueModels, SpeedFactorOfEachCode) {
  // Each row gives one code and the factor each of the four tables makes of it. Small codes are
  // not factors: code 2 gives 4 everywhere, while code 4 gives 6 except in the generic table,
  // where it stays 4. Code 14 stays 14 except in the liteOn column, which falls back to 6.
  struct Case {
    uint16_t code;
    uint16_t standard, liteOn, sony, generic;
  };
  const Case cases[] = {
      {0, 2, 2, 1, 2},
      {1, 2, 2, 2, 2},
      {2, 4, 4, 4, 4},
      {6, 6, 6, 6, 6},
      {4, 6, 6, 6, 4},
      {8, 8, 8, 8, 8},
      {12, 12, 12, 12, 12},
      {14, 14, 6, 14, 14},
      {16, 16, 6, 16, 16},
      {40, 40, 40, 40, 40},
      // A factor no code of the table carries stays the factor chosen.
      {7, 7, 7, 7, 7},
      {99, 99, 99, 99, 99},
      {48, 48, 48, 48, 48},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(devlib::SpeedFactor(SpeedTable::Standard, c.code, 0), c.standard);
    EXPECT_EQ(devlib::SpeedFactor(SpeedTable::Without14And16, c.code, 0), c.liteOn);
    EXPECT_EQ(devlib::SpeedFactor(SpeedTable::WithSingle, c.code, 0), c.sony);
    EXPECT_EQ(devlib::SpeedFactor(SpeedTable::Generic, c.code, 0), c.generic);
  }
  // An unknown code keeps the speed chosen last, or gives the table's slowest.
  EXPECT_EQ(devlib::SpeedFactor(SpeedTable::Standard, devlib::kSpeedUnknown, 10), 10);
  EXPECT_EQ(devlib::SpeedFactor(SpeedTable::Standard, devlib::kSpeedUnknown, 0), 6);
  EXPECT_EQ(devlib::SpeedFactor(SpeedTable::Generic, devlib::kSpeedUnknown, 0), 4);
}

}  // namespace
