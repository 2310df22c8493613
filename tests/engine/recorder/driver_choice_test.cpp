// The driver choice of the enumeration: a unit's settings from its key below
// DRIVER1, the driver number from a "Device" setting or the unit's text, and
// the descriptor for that number.
#include "engine/recorder/driver_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "engine/core/manager.h"
#include "engine/core/string_object.h"
#include "engine/core/value_bag.h"
#include "engine/drivers/drv_cwtools.h"

namespace zelk {
namespace {

std::string NameOf(const drivers::DriverDescriptor& descriptor) {
  return std::string(drivers::DescriptorShortName(descriptor));
}

std::optional<int32_t> DriverNumber(IValueBag* settings) {
  int32_t driver = 0;
  if (!settings->GetInt(MakeString(drivers::kDriverNumberSetting).get(), &driver))
    return std::nullopt;
  return driver;
}

class DriverChoiceTest : public ::testing::Test {
 protected:
  DriverChoiceTest() {
    std::string pattern = ::testing::TempDir() + "driverchoiceXXXXXX";
    folder_ = mkdtemp(pattern.data());
    store_ = platform::SettingsStore(folder_);
    CreateManager(kIdManager, manager_.put_void());
  }
  ~DriverChoiceTest() override {
    manager_.reset();
    CleanupManager();
    std::filesystem::remove_all(folder_);
  }

  void SetString(const std::string& unit, const std::string& name, const std::string& text) {
    ASSERT_TRUE(
        store_.SetString(platform::Hive::kLocalMachine, DeviceSettingsKey(unit), name, text).ok());
  }
  void SetNumber(const std::string& unit, const std::string& name, uint32_t value) {
    ASSERT_TRUE(
        store_.SetDword(platform::Hive::kLocalMachine, DeviceSettingsKey(unit), name, value).ok());
  }

  // What the enumeration does for a unit: its settings, then the choice.
  Ref<IValueBag> Choose(const std::string& unit, drivers::DriverDescriptor* out,
                        int deviceType = 5) {
    Ref<IValueBag> settings = MakeValueBag();
    LoadDeviceSettings(store_, manager_.get(), unit, settings.get());
    EXPECT_TRUE(ChooseDriver(unit, deviceType, settings.get(), out));
    return settings;
  }

  std::string folder_;
  platform::SettingsStore store_{""};
  Ref<IManager> manager_;
};

TEST_F(DriverChoiceTest, DescriptorByDriverNumber) {
  struct Case {
    std::optional<int32_t> driver;
    std::optional<uint32_t> forceCw;
    const char* descriptor;
  };
  const Case cases[] = {
      {56, {}, "MMC-CW-DRV"}, {58, {}, "MMC-CW2-DRV"}, {57, {}, "CW-DRV"},  {70, {}, "CW2-DRV"},
      {26, {}, "CW2-DRV"},    {27, {}, "CW2-DRV"},     {28, {}, "CW2-DRV"}, {45, {}, "CW2-DRV"},
      {47, {}, "CW2-DRV"},    {48, {}, "CW2-DRV"},     {49, {}, "CW2-DRV"}, {52, {}, "CW2-DRV"},
      {60, {}, "CW2-DRV"},    {61, {}, "CW2-DRV"},     {63, {}, "CW2-DRV"}, {69, {}, "CW2-DRV"},
      {21, {}, "CW-DRV"},     {73, {}, "CW-DRV"},      {{}, {}, "CW-DRV"},  {56, 1, "CW-DRV"},
      {58, 7, "CW-DRV"},      {70, 0, "CW2-DRV"},
  };
  for (const Case& c : cases) {
    Ref<IValueBag> settings = MakeValueBag();
    if (c.driver)
      settings->SetValue(drivers::kDriverNumberSetting, IntValue(*c.driver), kValueInt);
    if (c.forceCw)
      settings->SetValue(kForceCwDriverSetting, *c.forceCw, kValueUInt);
    EXPECT_EQ(NameOf(*DriverDescriptorForId(settings.get())), c.descriptor)
        << c.driver.value_or(-1) << " " << c.forceCw.value_or(0);
  }
  EXPECT_EQ(NameOf(*DefaultDriverDescriptor()), "DEF-DRV");
}

// Every other number, with a model or without, is written through the
// configuration path.
TEST_F(DriverChoiceTest, EveryOtherNumberTakesTheConfigurationPath) {
  const std::set<int32_t> own{26, 27, 28, 45, 47, 48, 49, 52, 56, 58, 60, 61, 63, 69, 70};
  for (int32_t driver = -1; driver <= 74; ++driver) {
    if (own.contains(driver))
      continue;
    Ref<IValueBag> settings = MakeValueBag();
    settings->SetValue(drivers::kDriverNumberSetting, IntValue(driver), kValueInt);
    EXPECT_EQ(NameOf(*DriverDescriptorForId(settings.get())), "CW-DRV") << driver;
  }
}

TEST_F(DriverChoiceTest, SettingsAndTheUnitsTextDecide) {
  SetString("TEAC    CD-W512EB", "Device", "YAMAHACRW2100E");
  SetNumber("TEAC    CD-W512EB", "FORCECWDRV", 1);
  SetString("YAMAHA  CRW2100E", "Device", "NO SUCH DRIVE");
  SetString("NOBODY  CD-RW 8X", "Device", "");
  SetNumber("SONY    CD-RW  CRX145E", "Device", 56);
  SetNumber("MITSUMI CR-2600TE", "FORCECWDRV", 0);
  struct Case {
    const char* unit;
    int deviceType;
    std::optional<int32_t> driver;
    const char* descriptor;
  };
  const Case cases[] = {
      // The named driver stays in the settings even though the descriptor is forced.
      {"TEAC    CD-W512EB", 5, 58, "CW-DRV"},
      // A name that matches no driver leaves the choice to the unit's text.
      {"YAMAHA  CRW2100E", 5, 58, "MMC-CW2-DRV"},
      // An empty name is a prefix of every driver name; the last one wins.
      {"NOBODY  CD-RW 8X", 5, 73, "CW-DRV"},
      // A number is not a name: the unit's text decides.
      {"SONY    CD-RW  CRX145E", 5, 69, "CW2-DRV"},
      {"MITSUMI CR-2600TE", 5, 21, "CW-DRV"},
      // The device type plays no part.
      {"AOPEN   CRW1232", 0, 56, "MMC-CW-DRV"},
      {"DISKCO  BIG DISK        ", 0, {}, "DEF-DRV"},
      {"", 5, {}, "DEF-DRV"},
  };
  for (const Case& c : cases) {
    drivers::DriverDescriptor chosen{};
    Ref<IValueBag> settings = Choose(c.unit, &chosen, c.deviceType);
    EXPECT_EQ(DriverNumber(settings.get()), c.driver) << c.unit;
    EXPECT_EQ(NameOf(chosen), c.descriptor) << c.unit;
    // The whole descriptor is copied, entries included.
    const drivers::DriverDescriptor* source =
        c.driver ? DriverDescriptorForId(settings.get()) : DefaultDriverDescriptor();
    EXPECT_EQ(chosen.Open, source->Open) << c.unit;
    EXPECT_EQ(chosen.GetWriterCaps, source->GetWriterCaps) << c.unit;
    EXPECT_EQ(chosen.ResetDevice, source->ResetDevice) << c.unit;
  }
}

TEST_F(DriverChoiceTest, SettingsArriveWithTheirRegistryNamesAndTypes) {
  SetString("ACME    WRITER", "Device", "ATAPIRECORDER");
  SetString("ACME    WRITER", "WriteSpeed", "8");
  SetNumber("ACME    WRITER", "FORCECWDRV", 3);
  Ref<IValueBag> settings = MakeValueBag();
  ASSERT_TRUE(LoadDeviceSettings(store_, manager_.get(), "ACME    WRITER", settings.get()));
  ASSERT_EQ(settings->GetCount(), 3);
  struct Expected {
    const char* name;
    uint32_t type;
    const char* text;
    uint32_t number;
  };
  const Expected expected[] = {{"Device", kValueObject, "ATAPIRECORDER", 0},
                               {"WriteSpeed", kValueObject, "8", 0},
                               {"FORCECWDRV", kValueUInt, nullptr, 3}};
  for (const Expected& e : expected) {
    int32_t index = 0;
    while (index < settings->GetCount() &&
           std::string(settings->GetName(index)->GetText()) != e.name)
      ++index;
    ASSERT_LT(index, settings->GetCount()) << e.name;
    EXPECT_EQ(settings->GetType(index), e.type) << e.name;
    if (e.text) {
      Ref<IString> text =
          share(reinterpret_cast<IObject*>(settings->GetValue(index))).query<IString>(kIdString);
      ASSERT_TRUE(text) << e.name;
      EXPECT_STREQ(text->GetText(), e.text);
    } else {
      EXPECT_EQ(settings->GetValue(index), e.number);
    }
  }
}

TEST_F(DriverChoiceTest, AUnitsTextIsOneKeyWhateverItHolds) {
  // Text from a drive with a key separator, a section bracket and quotes: it
  // must neither reach another unit's key nor create levels of its own.
  const std::string odd = "EVIL\\..\\]\"x\" = 1";
  SetString(odd, "Device", "YAMAHACRW2100E");
  SetString("EVIL", "Device", "TEAC_CD_512EB");
  std::vector<std::string> drives;
  ASSERT_TRUE(store_
                  .ListSubkeys(platform::Hive::kLocalMachine,
                               platform::KeyPath("SOFTWARE\\Velmoria\\DRIVER1"), &drives)
                  .ok());
  EXPECT_EQ(drives.size(), 2u);

  drivers::DriverDescriptor chosen{};
  EXPECT_EQ(DriverNumber(Choose(odd, &chosen).get()), 58);
  EXPECT_EQ(DriverNumber(Choose("EVIL", &chosen).get()), 56);
  // Blanks belong to the name: the untrimmed text of a disk is another key.
  EXPECT_EQ(DriverNumber(Choose("EVIL ", &chosen).get()), std::nullopt);
}

TEST_F(DriverChoiceTest, AMissingKeyLeavesTheBagAlone) {
  Ref<IValueBag> settings = MakeValueBag();
  EXPECT_FALSE(LoadDeviceSettings(store_, manager_.get(), "NOBODY  CD-RW 8X", settings.get()));
  EXPECT_EQ(settings->GetCount(), 0);
  // A settings file that does not parse is no settings at all.
  std::filesystem::create_directories(folder_);
  std::ofstream(store_.HivePath(platform::Hive::kLocalMachine)) << "[unclosed\n";
  EXPECT_FALSE(LoadDeviceSettings(store_, manager_.get(), "NOBODY  CD-RW 8X", settings.get()));
  EXPECT_EQ(settings->GetCount(), 0);
}

}  // namespace
}  // namespace zelk
