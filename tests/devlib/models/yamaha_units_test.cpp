// A unit description can pose as any of the Yamaha, Plextor and 7502
// classes' units by profile, and name their habits by key.
#include <gtest/gtest.h>

#include <string>

#include "platform/emu/unit_config.h"

namespace {

// The first two units take their identity from a profile line, the third spells out its habits
// with keys alone. The count must be asserted before the list is indexed, since a shorter list
// would be read past its end.
TEST(YamahaUnitDescription, ProfilesAndHabitKeys) {
  const char* text = R"([unit]
profile = Dev_Panasonic7502

[unit]
target = 1
profile = Dev_RicohMP6200
capacity_control_byte = 0

[unit]
target = 2
vendor_speed_page = yes
blank_address_at_pregap = yes
capacity_control_byte = 64
)";
  std::string error;
  const auto units = emu::ParseUnits(text, "/base", &error);
  ASSERT_TRUE(units) << error;
  ASSERT_EQ(units->size(), 3u);
  const emu::UnitConfig& panasonic = (*units)[0];
  EXPECT_EQ(panasonic.vendor, "MATSHITA");
  EXPECT_EQ(panasonic.dialect, "yamaha");
  EXPECT_TRUE(panasonic.vendorSpeedPage);
  EXPECT_TRUE(panasonic.blockDescriptors);
  EXPECT_TRUE(panasonic.scsi2);
  EXPECT_EQ(panasonic.page05Length, 0x36);
  EXPECT_EQ((*units)[1].product, "MP6200S");
  EXPECT_EQ((*units)[1].capacityControlByte, 0);
  // With no profile named, this unit has the mmc dialect, and its decimal 64 must come out as
  // 0x40.
  const emu::UnitConfig& plain = (*units)[2];
  EXPECT_EQ(plain.dialect, "mmc");
  EXPECT_TRUE(plain.vendorSpeedPage);
  EXPECT_TRUE(plain.blankAddressAtPregap);
  EXPECT_EQ(plain.capacityControlByte, 0x40);

  // 256 is one more than a byte holds, and a yes/no key takes no third word: both refuse the whole
  // description.
  EXPECT_FALSE(emu::ParseUnits("[unit]\ncapacity_control_byte = 256\n", "/base", &error));
  EXPECT_FALSE(emu::ParseUnits("[unit]\nvendor_speed_page = maybe\n", "/base", &error));
}

}  // namespace
