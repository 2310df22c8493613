// What the machine is: processor identity and time-stamp counter (CPUID and
// RDTSC on x86, nothing elsewhere), the operating system (os-release and
// uname), memory totals (sysinfo) and which loaded library file a symbol lives
// in. Production code asks the process-wide current provider; a test installs
// its own with a ScopedSystemFacts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CpuIdentity {
  std::string vendor;      // the 12 characters of CPUID function 0
  uint32_t signature = 0;  // CPUID function 1, EAX; 0 when the function is missing
  bool has_tsc = false;    // CPUID function 1, EDX bit 4
};

struct OsIdentity {
  std::string pretty_name;  // os-release PRETTY_NAME
  std::string sysname;      // uname
  std::string release;
  std::string version;
  std::string machine;
};

struct MemoryTotals {
  uint64_t physical_bytes = 0;
  // The address space a process may use.
  uint64_t virtual_bytes = 0;
};

class SystemFacts {
 public:
  virtual ~SystemFacts() = default;
  // Nothing on a processor without CPUID.
  virtual std::optional<CpuIdentity> Cpu() = 0;
  // The counter read after a serializing CPUID, so earlier instructions cannot
  // slip past the read. Only meaningful when Cpu() reports has_tsc.
  virtual uint64_t ReadTimeStampCounter() = 0;
  // Nothing when the system will not say.
  virtual std::optional<OsIdentity> OperatingSystem() = 0;
  virtual MemoryTotals Memory() = 0;
  // Absolute path of the loaded shared library, not the program itself, that
  // exports `symbol`; empty when none does.
  virtual std::string LoadedLibraryExporting(const char* symbol) = 0;
};

class RealSystemFacts final : public SystemFacts {
 public:
  // The os-release files in the order they are tried.
  explicit RealSystemFacts(std::vector<std::string> os_release_files = {"/etc/os-release",
                                                                        "/usr/lib/os-release"});

  std::optional<CpuIdentity> Cpu() override;
  uint64_t ReadTimeStampCounter() override;
  std::optional<OsIdentity> OperatingSystem() override;
  MemoryTotals Memory() override;
  std::string LoadedLibraryExporting(const char* symbol) override;

 private:
  std::vector<std::string> os_release_files_;
};

// PRETTY_NAME of an os-release text with its shell quoting undone; empty when
// the text has none.
std::string OsReleasePrettyName(std::string_view text);

// The process-wide current provider: a RealSystemFacts unless a
// ScopedSystemFacts is active.
SystemFacts& CurrentSystemFacts();

class ScopedSystemFacts {
 public:
  explicit ScopedSystemFacts(SystemFacts& facts);
  ~ScopedSystemFacts();
  ScopedSystemFacts(const ScopedSystemFacts&) = delete;
  ScopedSystemFacts& operator=(const ScopedSystemFacts&) = delete;

 private:
  SystemFacts* previous_;
};

}  // namespace platform
