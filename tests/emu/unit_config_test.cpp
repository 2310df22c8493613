// The unit description file.
#include <gtest/gtest.h>

#include "platform/emu/unit_config.h"

namespace emu_test {
namespace {

// The first unit sets many keys and the second two, so the second shows what a unit keeps when a
// key is left out.
TEST(UnitDescription, EveryKeyOfTwoUnits) {
  const char* text = R"(# two recorders on two adapters
[unit]
adapter = 1
target = 3
adapter_id = ESDI_506
max_targets = 0
device_type = 5
vendor = PLEXTOR
product = CD-R   PX-W1210A
revision = 1.04
dialect = mmc
write_speeds = 1 2 4 8 12
max_read_speed = 32
load_tray = no
dao = no
raw = no
block_descriptors = yes
lenient_page_length = yes
saveable_pages = no
medium = cdr80
lead_in = 97:15:17
image = images/first
speed_model = yes
buffer_kb = 4096
fault = op AA #3 check 3/0C/09 times 2
fault = op 00 #2 swap saved:other

[unit]
medium = none
# a dialect as files written before the families' names call it
dialect = subcode-area
)";
  std::string error;
  const auto units = emu::ParseUnits(text, "/base", &error);
  // Stops here on a refused text, before the units are dereferenced, and prints the parser's
  // reason.
  ASSERT_TRUE(units) << error;
  ASSERT_EQ(units->size(), 2u);
  const emu::UnitConfig& u = (*units)[0];
  EXPECT_EQ(u.hostAdapter, 1);
  EXPECT_EQ(u.target, 3);
  EXPECT_EQ(u.adapterId, "ESDI_506");
  EXPECT_EQ(u.maxTargets, 0);
  EXPECT_EQ(u.vendor, "PLEXTOR");
  // Spaces around the equals sign go, but the three inside the value stay.
  EXPECT_EQ(u.product, "CD-R   PX-W1210A");
  EXPECT_EQ(u.revision, "1.04");
  EXPECT_EQ(u.writeSpeeds, (std::vector<int>{1, 2, 4, 8, 12}));
  EXPECT_EQ(u.maxReadSpeed, 32);
  EXPECT_FALSE(u.loadsTray);
  EXPECT_FALSE(u.discAtOnce);
  EXPECT_FALSE(u.rawWriting);
  EXPECT_TRUE(u.blockDescriptors);
  EXPECT_TRUE(u.lenientPageLength);
  EXPECT_FALSE(u.saveablePages);
  EXPECT_EQ(u.medium.kind, emu::MediumKind::BlankCdr80);
  // The three fields are kept as written; the last test has 12:00:00 refused for the same key.
  EXPECT_EQ(u.medium.leadIn, (emu::Msf{97, 15, 17}));
  // A relative path is joined to the second argument of ParseUnits: /base and images/first give
  // /base/images/first.
  EXPECT_EQ(u.image, "/base/images/first");
  EXPECT_TRUE(u.speedModel);
  EXPECT_EQ(u.bufferKb, 4096u);
  ASSERT_EQ(u.faults.size(), 2u);
  // Faults keep the order of the text, so the swap is at index 1. Its saved: prefix is taken off
  // and the rest resolved like an image path.
  EXPECT_EQ(u.faults[1].swapTo.savedImage, "/base/other");
  EXPECT_EQ((*units)[1].medium.kind, emu::MediumKind::None);
  // Nothing carries over from the unit before: the vendor is the default one, not PLEXTOR.
  // Comparing with DefaultUnit() lets the default change without breaking this test.
  EXPECT_EQ((*units)[1].vendor, emu::DefaultUnit().vendor);
  // The older name subcode-area is stored as the current one, so code that reads the dialect meets
  // one spelling.
  EXPECT_EQ((*units)[1].dialect, "jvc-teac");
}

// A model class's profile gives the unit that class's identity and habits;
// keys after it change them again.
TEST(UnitDescription, ProfilesAndHabits) {
  // Two units at the same adapter and target are refused, so the second and third name targets of
  // their own.
  const char* text = R"([unit]
profile = Dev_Yamaha401
self_fixation_seconds = 5

[unit]
target = 1
profile = Dev_LG8120B
page05_length = 54
cue_block_sizes = yes
pregap_by_empty_write = yes
write10_own_position = yes

[unit]
target = 2
profile = Dev_RicohMP6200A
)";
  std::string error;
  const auto units = emu::ParseUnits(text, "/base", &error);
  ASSERT_TRUE(units) << error;
  ASSERT_EQ(units->size(), 3u);
  const emu::UnitConfig& yamaha = (*units)[0];
  EXPECT_EQ(yamaha.vendor, "YAMAHA");
  EXPECT_EQ(yamaha.product, "CDR401");
  EXPECT_EQ(yamaha.dialect, "cue");
  // 0x36 is 54, the same length the second unit asks for with its page05_length key.
  EXPECT_EQ(yamaha.page05Length, 0x36);
  EXPECT_FALSE(yamaha.saveablePages);
  EXPECT_TRUE(yamaha.cueBlockSizes);
  EXPECT_TRUE(yamaha.pregapByEmptyWrite);
  EXPECT_FALSE(yamaha.finishesSession);
  EXPECT_EQ(yamaha.selfFixationSeconds, 5);
  const emu::UnitConfig& lg = (*units)[1];
  EXPECT_TRUE(lg.finishesSession);
  EXPECT_EQ(lg.page05Length, 54);
  EXPECT_TRUE(lg.cueBlockSizes);
  EXPECT_TRUE(lg.pregapByEmptyWrite);
  EXPECT_TRUE(lg.write10OwnPosition);
  EXPECT_EQ((*units)[2].dialect, "atapi-special");
  EXPECT_TRUE((*units)[2].write10OwnPosition);

  // An unknown profile or a length that is not accepted fails the whole parse; no default takes
  // its place.
  EXPECT_FALSE(emu::ParseUnits("[unit]\nprofile = Dev_Nobody\n", "/base", &error));
  EXPECT_FALSE(emu::ParseUnits("[unit]\npage05_length = 20\n", "/base", &error));
}

TEST(UnitDescription, TheExampleFileIsAValidDescription) {
  std::string error;
  // The expected image path shows that a loaded description resolves relative paths against its
  // own folder, not the current one.
  const auto units =
      emu::LoadUnits(std::string(VELMORIA_SOURCE_DIR) + "/platform/emu/units.example", &error);
  ASSERT_TRUE(units) << error;
  ASSERT_EQ(units->size(), 1u);
  EXPECT_EQ((*units)[0].image, std::string(VELMORIA_SOURCE_DIR) + "/platform/emu/disc");
}

TEST(UnitDescription, MistakesNameTheirLine) {
  const std::vector<std::pair<const char*, const char*>> bad = {
      {"adapter = 0", "line 1"},
      {"[unit]\nadapter = -1", "line 2"},
      {"[unit]\ntarget = 99", "line 2"},
      {"[unit]\nwrite_speeds = 4 2", "line 2"},
      {"[unit]\nwrite_speeds =", "line 2"},
      {"[unit]\nload_tray = maybe", "line 2"},
      {"[unit]\nmedium = dvd", "line 2"},
      {"[unit]\nlead_in = 12:00:00", "line 2"},
      {"[unit]\n\n# note\nfault = op QQ slow 1", "line 4"},
      {"[unit]\ncolour = blue", "unknown key 'colour'"},
      {"[unit]\ndialect = martian", "line 2"},
      {"[unit]\nvendor", "line 2"},
      {"[unit]\ntarget = 1\n[unit]\ntarget = 1", "units 1 and 2 share host adapter 0, target 1"},
  };
  for (const auto& [text, expected] : bad) {
    // A fresh string for each case, so that a message left from an earlier one cannot satisfy the
    // search.
    std::string error;
    EXPECT_FALSE(emu::ParseUnits(text, "", &error)) << text;
    EXPECT_NE(error.find(expected), std::string::npos) << text << " -> " << error;
  }
}

}  // namespace
}  // namespace emu_test
