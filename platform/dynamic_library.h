// Run-time binding by absolute path, in place of LoadLibrary and
// GetProcAddress, and the folders that such paths are built from: the program
// file of the process (/proc/self/exe) and the file of a shared library that
// contains a given address (dladdr).
#pragma once

#include <string>

namespace platform {

// Absolute path of the running program file; a test may replace it with a
// ScopedProgramFile. Empty when the system cannot tell.
std::string ProgramFilePath();
// Absolute path of the program or shared library whose code or data holds
// `address`; the program file for an address in the program itself.
std::string ModuleFilePath(const void* address);
// The folder of a path without a trailing slash ("/" for the root, "." for a
// bare name).
std::string DirectoryOf(const std::string& path);
inline std::string ProgramDirectory() {
  return DirectoryOf(ProgramFilePath());
}
inline std::string ModuleDirectory(const void* address) {
  return DirectoryOf(ModuleFilePath(address));
}

// Makes ProgramFilePath answer `path` for its lifetime (tests that put files
// beside a pretended program). Not for use while other threads ask.
class ScopedProgramFile {
 public:
  explicit ScopedProgramFile(std::string path);
  ~ScopedProgramFile();
  ScopedProgramFile(const ScopedProgramFile&) = delete;
  ScopedProgramFile& operator=(const ScopedProgramFile&) = delete;

 private:
  std::string previous_;
  bool had_previous_;
};

// A shared library loaded with RTLD_NOW | RTLD_LOCAL and unloaded when the
// object ends (or on Unload). Only absolute paths are accepted, so the
// library search path can never choose which file is loaded.
class DynamicLibrary {
 public:
  DynamicLibrary() = default;
  ~DynamicLibrary() { Unload(); }
  DynamicLibrary(DynamicLibrary&& other) noexcept;
  DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
  DynamicLibrary(const DynamicLibrary&) = delete;
  DynamicLibrary& operator=(const DynamicLibrary&) = delete;

  // Unloads what was loaded before; on failure error() tells why.
  bool Load(const std::string& absolute_path);
  void Unload();
  bool loaded() const { return handle_ != nullptr; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

  // The exported symbol, or null with error() set.
  void* Symbol(const char* name);
  template <typename Function>
  Function Get(const char* name) {
    return reinterpret_cast<Function>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
  std::string path_;
  std::string error_;
};

}  // namespace platform
