#pragma once

// What a device-class test stands on: the scripted ASPI layer, a fake clock,
// and a private folder holding the message file and the settings store that
// the device object is pointed at.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "engine/devlib/scsi_target.h"
#include "platform/clock.h"
#include "platform/settings_store.h"
#include "tests/devlib/fake_aspi_layer.h"

namespace devlib_test {

inline std::string MakeTestFolder() {
  std::string pattern = ::testing::TempDir() + "devclassesXXXXXX";
  const char* made = mkdtemp(pattern.data());
  return made == nullptr ? std::string() : std::string(made);
}

// Points the user's state folder (VELMORIA_STATE_DIR) at `folder` and back
// at the one before.
class ScopedStateFolder {
 public:
  explicit ScopedStateFolder(const std::string& folder) {
    if (const char* old = getenv("VELMORIA_STATE_DIR"))
      previous_ = old;
    setenv("VELMORIA_STATE_DIR", folder.c_str(), 1);
  }
  ~ScopedStateFolder() {
    if (previous_)
      setenv("VELMORIA_STATE_DIR", previous_->c_str(), 1);
    else
      unsetenv("VELMORIA_STATE_DIR");
  }
  ScopedStateFolder(const ScopedStateFolder&) = delete;
  ScopedStateFolder& operator=(const ScopedStateFolder&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Runs a test body inside another current folder and returns to the old one.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// The device list file lands in the user's state folder, here one in the
// bench's own folder; every test also runs in a current folder of its own,
// so that nothing stray reaches the build tree.
class DeviceBench : public ::testing::Test {
 protected:
  DeviceBench() : scopedClock_(clock_) {
    std::filesystem::create_directories(folder_ + "/settings");
  }

  ~DeviceBench() override { std::filesystem::remove_all(folder_); }

  std::string StateFolder() const { return folder_ + "/state"; }
  std::string DeviceListPath() const { return StateFolder() + "/devicelist_cdr.txt"; }

  std::string MessageFilePath() const { return folder_ + "/SCSI.MSG"; }

  void WriteMessageFile(const std::string& text) {
    std::ofstream(MessageFilePath(), std::ios::binary) << text;
  }

  std::string ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  void SetDriveValue(const std::string& unitName, const std::string& name,
                     const std::string& value) {
    ASSERT_TRUE(store_
                    .SetString(platform::Hive::kLocalMachine,
                               platform::KeyPath("SOFTWARE\\velmoria\\DRIVER1").Child(unitName),
                               name, value)
                    .ok());
  }

  // Points the device at this bench's files and opens it on target 1 as a
  // unit answering INQUIRY with `inquiry`.
  template <typename Device>
  bool Open(Device& device, const Bytes& inquiry) {
    device.UseMessageFile(devlib::ProfileFile(MessageFilePath(), ".MSG", folder_ + "/x"));
    device.UseSettingsStore(store_);
    fake_.SetDeviceType(1, inquiry.empty() ? 0 : inquiry[0]);
    fake_.Push(ScsiAnswer::Ok(inquiry));
    const bool opened = device.OpenDevice(0, 1);
    fake_.ClearLog();
    return opened;
  }

  std::string folder_ = MakeTestFolder();
  CurrentFolder inFolder_{folder_};
  ScopedStateFolder stateFolder_{StateFolder()};
  platform::FakeClock clock_;
  platform::ScopedClock scopedClock_;
  FakeAspiLayer fake_;
  zelk::AspiManager manager_;
  platform::SettingsStore store_{folder_ + "/settings"};
};

}  // namespace devlib_test
