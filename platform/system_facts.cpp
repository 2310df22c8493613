#include "platform/system_facts.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <utility>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <x86intrin.h>
#define PLATFORM_HAS_CPUID 1
#endif

namespace platform {

namespace {

// os-release files are a few hundred bytes; anything far beyond is not one.
constexpr std::streamsize kOsReleaseLimit = 64 * 1024;

// The name os-release itself prescribes when PRETTY_NAME is missing.
constexpr const char* kDefaultPrettyName = "Linux";

std::atomic<SystemFacts*> g_current{nullptr};

RealSystemFacts& TheRealFacts() {
  // Never destroyed, so that threads still running at exit can ask it.
  static RealSystemFacts* const facts = new RealSystemFacts;
  return *facts;
}

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    return std::nullopt;
  std::string text(static_cast<size_t>(kOsReleaseLimit), '\0');
  file.read(text.data(), kOsReleaseLimit);
  text.resize(static_cast<size_t>(file.gcount()));
  return text;
}

// A value as a shell would read it: quotes removed, and within double quotes
// a backslash keeps the character after it.
std::string Unquote(std::string_view value) {
  std::string out;
  char quote = '\0';
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quote == '\0' && (c == '"' || c == '\'')) {
      quote = c;
    } else if (c == quote) {
      quote = '\0';
    } else if (c == '\\' && quote != '\'' && i + 1 < value.size()) {
      out += value[++i];
    } else {
      out += c;
    }
  }
  return out;
}

std::string Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos)
    return {};
  const size_t last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

uint64_t AddressSpaceBytes() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return limit.rlim_cur;
#if defined(__x86_64__)
  return uint64_t{1} << 47;  // the user half of 4-level paging
#elif defined(__aarch64__)
  return uint64_t{1} << 48;
#else
  if constexpr (sizeof(void*) < sizeof(uint64_t))
    return uint64_t{UINTPTR_MAX} + 1;
  else
    return uint64_t{1} << 47;
#endif
}

int CollectLibraryName(dl_phdr_info* info, size_t, void* data) {
  // The program's own entry has an empty name.
  if (info->dlpi_name && info->dlpi_name[0] != '\0')
    static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
  return 0;
}

std::string RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
  return resolved ? std::string(resolved.get()) : path;
}

// True when `address` lies in the library loaded under `name` itself, not in
// one of its dependencies, which dlsym on its handle also searches.
bool DefinedIn(const void* address, const std::string& name) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
    return false;
  return map->l_name && name == map->l_name;
}

}  // namespace

RealSystemFacts::RealSystemFacts(std::vector<std::string> os_release_files)
    : os_release_files_(std::move(os_release_files)) {}

#if defined(PLATFORM_HAS_CPUID)

std::optional<CpuIdentity> RealSystemFacts::Cpu() {
  // __get_cpuid_max tests whether CPUID exists (flags bit 21) before it runs
  // it, and leaves the signature word untouched when it does not.
  unsigned int vendor_start = 0;
  if (__get_cpuid_max(0, &vendor_start) == 0 && vendor_start == 0)
    return std::nullopt;
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  CpuIdentity cpu;
  // The vendor text stands in EBX, EDX, ECX, in this order.
  for (unsigned int word : {ebx, edx, ecx})
    for (int byte = 0; byte < 4; ++byte)
      cpu.vendor += static_cast<char>((word >> (8 * byte)) & 0xFF);
  if (eax >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    cpu.signature = eax;
    cpu.has_tsc = (edx & (1u << 4)) != 0;
  }
  return cpu;
}

uint64_t RealSystemFacts::ReadTimeStampCounter() {
  unsigned int eax = 0;
  unsigned int ebx = 0;
  unsigned int ecx = 0;
  unsigned int edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  return __rdtsc();
}

#else

std::optional<CpuIdentity> RealSystemFacts::Cpu() {
  return std::nullopt;
}

uint64_t RealSystemFacts::ReadTimeStampCounter() {
  return 0;
}

#endif

std::optional<OsIdentity> RealSystemFacts::OperatingSystem() {
  utsname names{};
  if (uname(&names) != 0)
    return std::nullopt;
  OsIdentity os{{}, names.sysname, names.release, names.version, names.machine};
  for (const std::string& path : os_release_files_) {
    if (std::optional<std::string> text = ReadSmallFile(path)) {
      os.pretty_name = OsReleasePrettyName(*text);
      break;
    }
  }
  if (os.pretty_name.empty())
    os.pretty_name = kDefaultPrettyName;
  return os;
}

MemoryTotals RealSystemFacts::Memory() {
  MemoryTotals totals;
  struct sysinfo info {};
  if (sysinfo(&info) == 0)
    totals.physical_bytes = uint64_t{info.totalram} * info.mem_unit;
  totals.virtual_bytes = AddressSpaceBytes();
  return totals;
}

std::string RealSystemFacts::LoadedLibraryExporting(const char* symbol) {
  // Names first: dlopen must not run inside the iteration, which holds the
  // loader's lock.
  std::vector<std::string> names;
  dl_iterate_phdr(CollectLibraryName, &names);
  for (const std::string& name : names) {
    void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle)
      continue;
    const void* address = dlsym(handle, symbol);
    const bool found = address && DefinedIn(address, name);
    dlclose(handle);
    if (found)
      return RealPath(name);
  }
  return {};
}

std::string OsReleasePrettyName(std::string_view text) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  std::string found;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const std::string trimmed = Trimmed(line);
    // A later assignment wins, as it would in a shell.
    if (trimmed.starts_with(kKey))
      found = Unquote(std::string_view(trimmed).substr(kKey.size()));
  }
  return found;
}

SystemFacts& CurrentSystemFacts() {
  SystemFacts* facts = g_current.load(std::memory_order_acquire);
  return facts ? *facts : TheRealFacts();
}

ScopedSystemFacts::ScopedSystemFacts(SystemFacts& facts)
    : previous_(g_current.exchange(&facts, std::memory_order_acq_rel)) {}

ScopedSystemFacts::~ScopedSystemFacts() {
  g_current.store(previous_, std::memory_order_release);
}

}  // namespace platform
