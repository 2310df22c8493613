// Timing helpers shared by the benchmarks: wall and CPU time of a piece of
// work, the median of several runs, and the peak resident memory.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

namespace bench {

struct Cost {
  double seconds = 0;
  double cpu = 0;  // of the whole process, every thread
};

// RUSAGE_SELF: every thread of this process; RUSAGE_CHILDREN: the programs
// it started and waited for.
inline double CpuSeconds(int who = RUSAGE_SELF) {
  rusage usage{};
  getrusage(who, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Peak resident memory of the process so far, in bytes.
inline uint64_t PeakRssBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
}

template <class Body>
Cost Measure(Body body, int who = RUSAGE_SELF) {
  const double cpu0 = CpuSeconds(who);
  const auto t0 = std::chrono::steady_clock::now();
  body();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
          CpuSeconds(who) - cpu0};
}

// The median wall time and the median CPU time, each over all runs.
inline Cost Median(std::vector<Cost> runs) {
  if (runs.empty())
    return {};
  auto middle = [&](auto field) {
    std::vector<double> v;
    for (const Cost& c : runs)
      v.push_back(c.*field);
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  return {middle(&Cost::seconds), middle(&Cost::cpu)};
}

}  // namespace bench
