#pragma once

// A point in time as the C run-time counts it: seconds since 1970, 32 bits.

#include <cstdint>

namespace devlib {

class CwTime {
 public:
  // 0 stands for now.
  explicit CwTime(std::int32_t seconds = 0);
  // Local time, month 1 to 12. Years 1970 to 2038 are full years; any other
  // year is taken as years since 1900, the way two-digit years were stored.
  CwTime(int year, int month, int day, int hour, int minute, int second);

  void Assign(const CwTime& other) { seconds_ = other.seconds_; }
  std::int32_t Seconds() const { return seconds_; }

 private:
  std::int32_t seconds_;
};

}  // namespace devlib
