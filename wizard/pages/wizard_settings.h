// The wizard's own settings as the pages use them: integer values in
// sections (`WriteOptions`, `Debug`) under the registry key the host program
// names.
#pragma once

#include <cstdint>

namespace tesmond::pages {

class IWizardSettings {
 public:
  virtual ~IWizardSettings() = default;
  virtual int32_t GetInt(const char* section, const char* name, int32_t fallback) = 0;
  virtual void SetInt(const char* section, const char* name, int32_t value) = 0;
};

}  // namespace tesmond::pages
