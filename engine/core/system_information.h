// The machine described in one text for problem reports, and the processor's
// identity and clock. Every fact comes from the platform's current provider;
// the clock is measured on the current clock.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "engine/drivers/driver_descriptor.h"
#include "zelk/cpu_info.h"

namespace zelk {

// Measures the processor clock against the time-stamp counter once and keeps
// the first successful figure.
class CpuClock {
 public:
  // MHz, or 0 when the processor has no time-stamp counter or the
  // measurement failed. The first successful call keeps the calling thread
  // busy for about 403 ms; later ones answer at once.
  uint32_t Measure();

 private:
  std::mutex mutex_;
  uint32_t mhz_ = 0;  // guarded by mutex_
};

// The one clock figure of the process.
CpuClock& ProcessCpuClock();

uint64_t GetTotalPhysicalMemory();
// The address space a process may use.
uint64_t GetTotalVirtualMemory();
// Each output may be null; all three are 0 without CPUID.
void GetCpuSignature(uint32_t* family, uint32_t* model, uint32_t* stepping);
// Writes 13 characters: the vendor text and a NUL, or an empty text.
void GetCpuVendor(char* vendor);
inline uint32_t MeasureCpuClock() {
  return ProcessCpuClock().Measure();
}

// Appends the operating-system line (ending in a line feed) to an empty text;
// false, with nothing appended, when the system will not say.
bool DescribeOperatingSystem(std::string& text);
// A library file with what it says of itself; empty when the path is.
std::string DescribeModuleVersion(std::string_view path, std::string_view description);

// Fills the record when there is one and returns its clock.
uint32_t GetCpuInfo(CpuInfoRecord* info, CpuClock& clock = ProcessCpuClock());

// The whole report: processor, system, memory, the SCSI layer in use and one
// drive-map line per unit of the device list.
std::string SystemInformationText(std::span<const drivers::DeviceInfoRecord> drives,
                                  CpuClock& clock = ProcessCpuClock());

}  // namespace zelk
