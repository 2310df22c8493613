/*
 * Covers finding the running program's file, splitting off directories, and loading, calling and
 * unloading the plugin named by PLATFORM_TEST_PLUGIN. Expected paths are resolved by RealPath, and
 * IsLoaded asks the dynamic loader, so results are compared with the system's view and not only
 * with what DynamicLibrary reports.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>

namespace {

using platform::DynamicLibrary;

// With a null buffer realpath allocates the result, which must be freed here. A path that cannot
// be resolved gives an empty string, and freeing null is harmless.
std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  std::string result = resolved ? resolved : "";
  free(resolved);
  return result;
}

bool IsLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only if the library is already in memory, but that handle counts
  // as a reference. Without the dlclose the probe itself would keep the plugin loaded.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle)
    return false;
  dlclose(handle);
  return true;
}

TEST(DynamicLibraryTest, ProgramAndModuleFilesAreFound) {
  const std::string program = platform::ProgramFilePath();
  EXPECT_EQ(program, RealPath("/proc/self/exe"));
  // A function of this test lives in the program itself, so its module is the program file.
  EXPECT_EQ(platform::ModuleFilePath(reinterpret_cast<const void*>(&IsLoaded)), program);
  EXPECT_EQ(platform::ProgramDirectory(), program.substr(0, program.rfind('/')));
  EXPECT_EQ(platform::ModuleFilePath(nullptr), "");
  {
    platform::ScopedProgramFile pretend("/opt/App/host");
    EXPECT_EQ(platform::ProgramFilePath(), "/opt/App/host");
    EXPECT_EQ(platform::ProgramDirectory(), "/opt/App");
  }
  EXPECT_EQ(platform::ProgramFilePath(), program);
}

TEST(DynamicLibraryTest, DirectoryOfPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/b/c.so", "/a/b"}, {"/c.so", "/"}, {"c.so", "."}, {"a/c.so", "a"}, {"", "."}};
  for (const auto& [path, dir] : cases)
    EXPECT_EQ(platform::DirectoryOf(path), dir) << path;
}

TEST(DynamicLibraryTest, LoadsCallsAndUnloadsByAbsolutePath) {
  const std::string path = RealPath(PLATFORM_TEST_PLUGIN);
  ASSERT_FALSE(path.empty());
  {
    DynamicLibrary library;
    ASSERT_TRUE(library.Load(path)) << library.error();
    auto answer = library.Get<int (*)()>("PlatformTestAnswer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    auto address = library.Get<const void* (*)()>("PlatformTestAddress");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(platform::ModuleFilePath(address()), path);
    EXPECT_EQ(platform::ModuleDirectory(address()), platform::DirectoryOf(path));
    // Loaded locally: its names do not join the global scope.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "PlatformTestAnswer"), nullptr);

    // Ownership passes to the new object, which unloads the plugin at the end of the block; the
    // function pointers obtained above must not be called after that.
    DynamicLibrary moved = std::move(library);
    EXPECT_FALSE(library.loaded());
    EXPECT_TRUE(moved.loaded());
    EXPECT_TRUE(IsLoaded(path));
  }
  EXPECT_FALSE(IsLoaded(path));
}

TEST(DynamicLibraryTest, FailuresSayWhy) {
  struct Case {
    std::string path;
    const char* expected_text;
  } const cases[] = {
      {"libplatform_test_plugin.so", "not an absolute path"},
      {"", "not an absolute path"},
      {"/nonexistent/libnothing.so", "libnothing.so"},
      {"/proc/self/status", "status"},
  };
  // The first two paths are refused for their form. The last two are absolute, one absent and one
  // not a shared object, and their errors must name the file.
  for (const Case& c : cases) {
    DynamicLibrary library;
    EXPECT_FALSE(library.Load(c.path)) << c.path;
    EXPECT_FALSE(library.loaded());
    EXPECT_NE(library.error().find(c.expected_text), std::string::npos) << library.error();
    // Looking up a symbol with nothing loaded gives null.
    EXPECT_EQ(library.Symbol("anything"), nullptr);
  }
  DynamicLibrary library;
  ASSERT_TRUE(library.Load(RealPath(PLATFORM_TEST_PLUGIN)));
  // A failed lookup also leaves an error text that names the symbol.
  EXPECT_EQ(library.Symbol("NoSuchExport"), nullptr);
  EXPECT_NE(library.error().find("NoSuchExport"), std::string::npos) << library.error();
}

}  // namespace
