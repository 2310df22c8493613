#include "engine/devlib/cw_time.h"

#include <ctime>

namespace devlib {

CwTime::CwTime(std::int32_t seconds)
    : seconds_(seconds != 0 ? seconds : static_cast<std::int32_t>(std::time(nullptr))) {}

CwTime::CwTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  local.tm_year = year >= 1970 && year <= 2038 ? year - 1900 : year;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Let the zone rules decide on summer time rather than shifting summer
  // dates by an hour.
  local.tm_isdst = -1;
  seconds_ = static_cast<std::int32_t>(std::mktime(&local));
}

}  // namespace devlib
