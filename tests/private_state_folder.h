#pragma once

// The engine keeps what it learns between runs (the message file's model
// lines, the device list) in the user's state folder. A test program never
// touches the real one: unless the run names a folder (VELMORIA_STATE_DIR),
// the program gets a fresh one of its own, removed when it ends. Tests that
// look at the files point the variable at their own folder and restore it.
// Each test program that runs the engine includes this in one source of its
// own (engine_state_folder.cpp).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace velmoria_test {

class PrivateStateFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    if (getenv("VELMORIA_STATE_DIR") != nullptr)
      return;
    std::string pattern = ::testing::TempDir() + "velmoria-state-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    setenv("VELMORIA_STATE_DIR", folder_.c_str(), 1);
  }
  void TearDown() override {
    if (folder_.empty())
      return;
    unsetenv("VELMORIA_STATE_DIR");
    std::filesystem::remove_all(folder_);
  }

 private:
  std::string folder_;
};

// gtest_main runs the environments registered before it starts.
inline ::testing::Environment* const kPrivateStateFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateStateFolder);

}  // namespace velmoria_test
