/*
 * Works out which file the process, or the code at a given address, came from, and binds shared
 * libraries and their symbols at run time. ModuleFilePath hands an address in the program itself
 * to ProgramFilePath, so an active ScopedProgramFile changes both answers through one unguarded
 * global. A DynamicLibrary owns a single dlopen handle; its error text describes the latest
 * failure, and a successful Symbol call leaves it in place.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace platform {

namespace {

// The pretended program file of ScopedProgramFile; null when none is active.
std::string* g_program_override = nullptr;

// With a null second argument realpath allocates the result itself, hence the free. A path that
// cannot be resolved gives an empty string.
std::string RealPath(const char* path) {
  std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

std::string ProgramFilePath() {
  if (g_program_override)
    return *g_program_override;
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned count.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
  if (n <= 0)
    return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ModuleFilePath(const void* address) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(address, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
    return {};
  // The program's own link map has an empty name.
  if (!map->l_name || map->l_name[0] == '\0')
    return ProgramFilePath();
  std::string resolved = RealPath(map->l_name);
  // The loader's own name still serves when its file can no longer be resolved, for example after
  // a deletion.
  return resolved.empty() ? std::string(map->l_name) : resolved;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return ".";
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

ScopedProgramFile::ScopedProgramFile(std::string path)
    : had_previous_(g_program_override != nullptr) {
  // A nested override reuses the global string and parks the old value in previous_, so nested
  // objects must end in reverse order.
  if (had_previous_) {
    previous_ = std::move(*g_program_override);
    *g_program_override = std::move(path);
  } else {
    g_program_override = new std::string(std::move(path));
  }
}

ScopedProgramFile::~ScopedProgramFile() {
  if (had_previous_) {
    *g_program_override = std::move(previous_);
  } else {
    delete g_program_override;
    g_program_override = nullptr;
  }
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      path_(std::move(other.path_)),
      error_(std::move(other.error_)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept {
  if (this != &other) {
    Unload();
    handle_ = std::exchange(other.handle_, nullptr);
    path_ = std::move(other.path_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool DynamicLibrary::Load(const std::string& absolute_path) {
  Unload();
  path_ = absolute_path;
  error_.clear();
  if (absolute_path.empty() || absolute_path[0] != '/') {
    error_ = "not an absolute path: \"" + absolute_path + "\"";
    return false;
  }
  // Drops any older message, so that the text read below belongs to this dlopen.
  dlerror();
  handle_ = dlopen(absolute_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* text = dlerror();
    error_ = text ? text : "cannot load " + absolute_path;
    return false;
  }
  return true;
}

void DynamicLibrary::Unload() {
  if (handle_) {
    dlclose(handle_);
    handle_ = nullptr;
  }
}

void* DynamicLibrary::Symbol(const char* name) {
  if (!handle_) {
    error_ = std::string("no library loaded to look up ") + name;
    return nullptr;
  }
  dlerror();
  void* symbol = dlsym(handle_, name);
  if (!symbol) {
    // A symbol may exist with a null value; dlerror then has no text, and the lookup still counts
    // as failed.
    const char* text = dlerror();
    error_ = text ? text : std::string(name) + " is null in " + path_;
  }
  return symbol;
}

}  // namespace platform
