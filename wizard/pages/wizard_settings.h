// The wizard's own settings: integer values in sections (`WriteOptions`,
// `Debug`) under the registry key the host program names.
#pragma once

#include <cstdint>
#include <string>

#include "platform/settings_store.h"

namespace tesmond::pages {

class IWizardSettings {
 public:
  virtual ~IWizardSettings() = default;
  virtual int32_t GetInt(const char* section, const char* name, int32_t fallback) = 0;
  virtual void SetInt(const char* section, const char* name, int32_t value) = 0;
};

// The sections under Software\<registryKey> of the current user's hive.
class RegistrySettings final : public IWizardSettings {
 public:
  RegistrySettings(platform::SettingsStore store, std::string registryKey)
      : store_(std::move(store)), key_("Software\\" + std::move(registryKey)) {}

  int32_t GetInt(const char* section, const char* name, int32_t fallback) override;
  void SetInt(const char* section, const char* name, int32_t value) override;

 private:
  platform::SettingsStore store_;
  std::string key_;
};

}  // namespace tesmond::pages
