/*
 * Checks that a CwTime built from a calendar date reads it as local time, and that one built from
 * zero seconds holds the current time. Each row of the date table switches the process to its own
 * zone before converting. The zone is process-wide state, so the fixture saves it before a test
 * and puts it back afterwards.
 */
#include "engine/devlib/cw_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace devlib {
namespace {

// Runs the test in a fixed time zone given as a POSIX rule, so that no zone
// database is needed.
class ZoneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* zone = getenv("TZ")) {
      saved_ = zone;
    }
  }
  void TearDown() override {
    if (saved_) {
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  static void Use(const char* zone) {
    setenv("TZ", zone, 1);
    // Makes the C library read the changed TZ again.
    tzset();
  }

  // Empty means TZ was not set at all, which TearDown restores by unsetting it.
  std::optional<std::string> saved_;
};

TEST_F(ZoneTest, DatesAreLocalTime) {
  struct Case {
    const char* zone;
    int year, month, day, hour, minute, second;
    std::int32_t seconds;
  };
  // CET-1 is one hour ahead of UTC, so its midnight comes 3600 seconds earlier. The 2038 row is
  // the largest value 32 signed bits can hold.
  const std::vector<Case> cases{
      {"UTC0", 2000, 1, 1, 0, 0, 0, 946684800},
      {"CET-1", 2000, 1, 1, 0, 0, 0, 946684800 - 3600},
      {"CET-1CEST,M3.5.0,M10.5.0/3", 2000, 7, 1, 12, 0, 0, 962445600},  // 10:00 UTC
      {"UTC0", 1970, 1, 1, 0, 0, 1, 1},
      {"UTC0", 2038, 1, 19, 3, 14, 7, 2147483647},
      {"UTC0", 99, 12, 31, 23, 59, 59, 946684799},  // a two-digit year
  };
  for (const Case& c : cases) {
    Use(c.zone);
    EXPECT_EQ(CwTime(c.year, c.month, c.day, c.hour, c.minute, c.second).Seconds(), c.seconds)
        << c.zone << ' ' << c.year << '-' << c.month << '-' << c.day;
  }
}

TEST(CwTime, ZeroMeansNow) {
  const auto before = static_cast<std::int32_t>(std::time(nullptr));
  const std::int32_t now = CwTime(0).Seconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
  EXPECT_EQ(CwTime(12345).Seconds(), 12345);

  CwTime copy(1);
  copy.Assign(CwTime(777));
  EXPECT_EQ(copy.Seconds(), 777);
}

}  // namespace
}  // namespace devlib
