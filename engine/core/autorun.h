// The system's CD autorun notification, which the manager offers to switch
// off for the time of a write and to switch back on. The values live in the
// local-machine settings of the system: one number of the CD-ROM service on
// the NT family, one per device key three levels below "Enum" elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings_store.h"

namespace zelk {

enum class AutorunFamily { kNt, kOther };

// Where the switch is read and written.
class AutorunSettings {
 public:
  virtual ~AutorunSettings() = default;
  virtual AutorunFamily Family() const = 0;
  // False when the key or the value cannot be read as a 32-bit number.
  virtual bool ReadNumber(const platform::KeyPath& key, std::string_view name, uint32_t* value) = 0;
  // False when the key cannot be opened for writing or the write fails.
  virtual bool WriteNumber(const platform::KeyPath& key, std::string_view name, uint32_t value) = 0;
  // The names of the key's subkeys; the status of opening the key.
  virtual platform::SettingsStatus ListSubkeys(const platform::KeyPath& key,
                                               std::vector<std::string>* names) = 0;
};

// This system has no autorun notification behind its settings: nothing is
// found, so nothing is switched off and nothing needs writing back.
std::unique_ptr<AutorunSettings> SystemAutorunSettings();

class AutorunSwitch {
 public:
  explicit AutorunSwitch(std::unique_ptr<AutorunSettings> settings);

  // True when at least one value was switched off, and at once while earlier
  // values are still saved.
  bool Disable();
  // Writes the saved values back. A value that cannot be written stays saved,
  // so a later call tries it again; true when nothing is left.
  bool Restore();
  AutorunSettings& settings() { return *settings_; }

 private:
  bool DisableNt();
  bool DisableOther();

  std::mutex mutex_;
  std::unique_ptr<AutorunSettings> settings_;
  bool saved_ = false;
  uint32_t savedNt_ = 0;
  std::vector<std::pair<platform::KeyPath, uint32_t>> savedOther_;
};

}  // namespace zelk
