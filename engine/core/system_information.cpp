#include "engine/core/system_information.h"

#include <cstring>
#include <limits>
#include <optional>

#include "engine/devlib/aspi_transport.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/system_facts.h"

namespace zelk {

namespace {

constexpr int kBuild = 140;

// The counter is read once the timer has just ticked over, so the measured
// span starts on a tick edge rather than somewhere inside a tick.
constexpr uint64_t kStartTickMs = 2;
constexpr uint64_t kMeasureMs = 401;
// Counts per MHz over the nominal 400 ms span.
constexpr uint64_t kCountsPerMhz = 400000;

// Every layer exports it; the library that does is the layer in use.
constexpr const char* kLayerEntryPoint = "SendASPI32Command";
// Our library files carry no version resource.
constexpr std::string_view kUnknownVersion = "UNKNOWN VERSION";

std::optional<platform::CpuIdentity> Cpu() {
  return platform::CurrentSystemFacts().Cpu();
}

// A fixed-size text field of a device record, which need not hold a NUL.
template <size_t N>
std::string_view Field(const char (&text)[N]) {
  return {text, strnlen(text, N)};
}

// The drive map prints its byte fields as signed numbers.
std::string SignedByte(uint8_t value) {
  return std::to_string(static_cast<int8_t>(value));
}

std::string DriveMapLine(const drivers::DeviceInfoRecord& unit) {
  std::string line = SignedByte(unit.hostAdapter) + "/" + SignedByte(unit.target) + "/" +
                     SignedByte(unit.lun) + "\t" + SignedByte(unit.deviceType) + "\t";
  line += Field(unit.vendorProduct);
  line += Field(unit.revision);
  line += "\t" + SignedByte(unit.inquiryVersion) + "\t";
  line += Field(unit.driverLabel);
  line += "\n";
  return line;
}

// The loaded layer's file, or the program's own while no layer is loaded.
std::string ScsiLayerModule() {
  std::string path = platform::CurrentSystemFacts().LoadedLibraryExporting(kLayerEntryPoint);
  return path.empty() ? platform::ProgramFilePath() : path;
}

}  // namespace

uint32_t CpuClock::Measure() {
  platform::SystemFacts& facts = platform::CurrentSystemFacts();
  const std::optional<platform::CpuIdentity> cpu = facts.Cpu();
  if (!cpu || !cpu->has_tsc)
    return 0;
  std::lock_guard lock(mutex_);
  if (mhz_ != 0)
    return mhz_;
  platform::Clock& clock = platform::CurrentClock();
  const uint64_t first = clock.NowMs();
  uint64_t start = first;
  while (start - first < kStartTickMs)
    start = clock.NowMs();
  const uint64_t begin_count = facts.ReadTimeStampCounter();
  while (clock.NowMs() - start < kMeasureMs) {
  }
  const uint64_t end_count = facts.ReadTimeStampCounter();
  // A counter that stood still or went backwards (a move to a processor
  // whose counter runs apart) measured nothing; the next call tries again.
  if (end_count <= begin_count)
    return 0;
  const uint64_t mhz = (end_count - begin_count) / kCountsPerMhz;
  if (mhz > std::numeric_limits<uint32_t>::max())
    return 0;
  mhz_ = static_cast<uint32_t>(mhz);
  return mhz_;
}

CpuClock& ProcessCpuClock() {
  // Never destroyed, so that threads still running at exit can ask it.
  static CpuClock* const clock = new CpuClock;
  return *clock;
}

uint64_t GetTotalPhysicalMemory() {
  return platform::CurrentSystemFacts().Memory().physical_bytes;
}

uint64_t GetTotalVirtualMemory() {
  return platform::CurrentSystemFacts().Memory().virtual_bytes;
}

void GetCpuSignature(uint32_t* family, uint32_t* model, uint32_t* stepping) {
  const std::optional<platform::CpuIdentity> cpu = Cpu();
  const uint32_t signature = cpu ? cpu->signature : 0;
  if (family)
    *family = (signature >> 8) & 0xF;
  if (model)
    *model = (signature >> 4) & 0xF;
  if (stepping)
    *stepping = signature & 0xF;
}

void GetCpuVendor(char* vendor) {
  std::memset(vendor, 0, sizeof(CpuInfoRecord::vendor));
  if (const std::optional<platform::CpuIdentity> cpu = Cpu())
    cpu->vendor.copy(vendor, sizeof(CpuInfoRecord::vendor) - 1);
}

bool DescribeOperatingSystem(std::string& text) {
  const std::optional<platform::OsIdentity> os = platform::CurrentSystemFacts().OperatingSystem();
  if (!os)
    return false;
  // The distribution's name, then the kernel with its build in the place of
  // a service pack and build number.
  text += os->pretty_name + " ";
  text += os->sysname + " " + os->release + " " + os->machine + " (Build " + os->version + ")\n";
  return true;
}

std::string DescribeModuleVersion(std::string_view path, std::string_view description) {
  if (path.empty())
    return {};
  std::string text(path);
  text += "\n\tDescription:";
  text += description;
  text += "\n\tVersion:";
  text += kUnknownVersion;
  text += "\n";
  return text;
}

uint32_t GetCpuInfo(CpuInfoRecord* info, CpuClock& clock) {
  const uint32_t mhz = clock.Measure();
  if (info) {
    info->features = 0;
    GetCpuSignature(&info->family, &info->model, &info->stepping);
    GetCpuVendor(info->vendor);
    info->mhz = mhz;
  }
  return mhz;
}

std::string SystemInformationText(std::span<const drivers::DeviceInfoRecord> drives,
                                  CpuClock& clock) {
  CpuInfoRecord cpu{};
  GetCpuInfo(&cpu, clock);
  std::string os;
  DescribeOperatingSystem(os);

  std::string text = "ZELK System Information Version(Build " + std::to_string(kBuild) + ")\n\n";
  text += "CPU Vendor:" + std::string(Field(cpu.vendor)) + "\n";
  text += "CPU Family:" + std::to_string(cpu.family) + "\n";
  text += "CPU Model :" + std::to_string(cpu.model) + "\n";
  text += "CPU Step  :" + std::to_string(cpu.stepping) + "\n";
  text += "CPU Speed :" + std::to_string(cpu.mhz) + "MHz\n";
  text += "OS:" + os + "\n";
  text += "Physical Memory:" + std::to_string(GetTotalPhysicalMemory() >> 10) + "K\n";
  text += "Virtual Memory:" + std::to_string(GetTotalVirtualMemory() >> 10) + "K\n";
  text += "\n";
  text += DescribeModuleVersion(ScsiLayerModule(), GetAspiLayerDescription()) + "\n";
  text += "Drive Map:\n";
  text += "Loc\tType\tId\t\t\tRev\tStd\tDriver\n";
  for (const drivers::DeviceInfoRecord& unit : drives)
    text += DriveMapLine(unit);
  return text;
}

}  // namespace zelk
