/*
 * Switches CD autorun off by saving each number it can read and writing 0 over it, then puts the
 * numbers back on request. Disable and Restore share one mutex and the saved_ flag, and both
 * branch on the settings' family. While saved_ is set, Disable returns before reading, so the
 * originals are not overwritten by its own zeros. With the settings made here reads fail, so
 * Disable returns false and Restore has nothing to write.
 */
#include "engine/core/autorun.h"

namespace zelk {
namespace {

constexpr char kNtKey[] = "SYSTEM\\CurrentControlSet\\Services\\Cdrom";
constexpr char kNtValue[] = "Autorun";
constexpr char kEnumKey[] = "Enum";
constexpr char kOtherValue[] = "AutoInsertNotification";

class NoAutorunSettings final : public AutorunSettings {
 public:
  AutorunFamily Family() const override { return AutorunFamily::kNt; }
  bool ReadNumber(const platform::KeyPath&, std::string_view, uint32_t*) override { return false; }
  bool WriteNumber(const platform::KeyPath&, std::string_view, uint32_t) override { return false; }
  platform::SettingsStatus ListSubkeys(const platform::KeyPath&,
                                       std::vector<std::string>*) override {
    return {platform::SettingsStatus::kNotFound, {}};
  }
};

// The subkeys of `key` as paths; none when the key cannot be listed.
std::vector<platform::KeyPath> Children(AutorunSettings& settings, const platform::KeyPath& key) {
  std::vector<std::string> names;
  std::vector<platform::KeyPath> children;
  if (!settings.ListSubkeys(key, &names).ok())
    return children;
  for (const std::string& name : names)
    children.push_back(key.Child(name));
  return children;
}

}  // namespace

std::unique_ptr<AutorunSettings> SystemAutorunSettings() {
  return std::make_unique<NoAutorunSettings>();
}

AutorunSwitch::AutorunSwitch(std::unique_ptr<AutorunSettings> settings)
    : settings_(std::move(settings)) {}

bool AutorunSwitch::Disable() {
  std::lock_guard lock(mutex_);
  if (saved_)
    return true;
  const bool switched = settings_->Family() == AutorunFamily::kNt ? DisableNt() : DisableOther();
  saved_ = switched;
  return switched;
}

bool AutorunSwitch::DisableNt() {
  // The read comes first and stops the chain when it fails, so a value whose old number is unknown
  // is not zeroed.
  return settings_->ReadNumber(kNtKey, kNtValue, &savedNt_) &&
         settings_->WriteNumber(kNtKey, kNtValue, 0);
}

bool AutorunSwitch::DisableOther() {
  for (const platform::KeyPath& bus : Children(*settings_, kEnumKey))
    for (const platform::KeyPath& kind : Children(*settings_, bus))
      for (const platform::KeyPath& device : Children(*settings_, kind)) {
        uint32_t old = 0;
        // Devices that fail either step are skipped: of three devices with one unreadable, two are
        // saved and the result is still true.
        if (settings_->ReadNumber(device, kOtherValue, &old) &&
            settings_->WriteNumber(device, kOtherValue, 0))
          savedOther_.emplace_back(device, old);
      }
  return !savedOther_.empty();
}

bool AutorunSwitch::Restore() {
  std::lock_guard lock(mutex_);
  if (!saved_)
    return true;
  bool restored = true;
  if (settings_->Family() == AutorunFamily::kNt) {
    restored = settings_->WriteNumber(kNtKey, kNtValue, savedNt_);
  } else {
    // The predicate does the writing, and an entry goes when its write succeeds. With three saved
    // and one write failing, one entry stays and saved_ remains true for the next call.
    std::erase_if(savedOther_, [this](const auto& saved) {
      return settings_->WriteNumber(saved.first, kOtherValue, saved.second);
    });
    restored = savedOther_.empty();
  }
  saved_ = !restored;
  return restored;
}

}  // namespace zelk
