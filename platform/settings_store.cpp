/*
 * Answers each settings call with one pass over a whole hive file; no parsed hive is kept between
 * calls, so the folder name is the only state a store holds. Reads go through Load, which fills a
 * short-lived SettingsHive that then gives the answer. Changes go through Edit, which locks,
 * reads, parses, runs the caller's function on the hive and replaces the file if its text differs.
 * Trouble with reading comes back as a status alone, while a change that cannot be written also
 * raises a notice.
 */
#include "platform/settings_store.h"

#include <utility>

#include "platform/atomic_file.h"
#include "platform/settings_notice.h"
#include "platform/user_folders.h"

namespace platform {

namespace {

SettingsStatus IoError(std::string detail) {
  return {SettingsStatus::kIoError, std::move(detail)};
}

// A change that cannot be written. Callers carry on without it, so the user
// learns why from the notice.
SettingsStatus NotSaved(std::string detail) {
  // The notice copies the detail first, because the next line moves it away.
  TellSettingsNotice("Settings are not saved: " + detail + ".");
  return IoError(std::move(detail));
}

// Beside the settings file; a later one is numbered, never written over.
constexpr std::string_view kDamagedSuffix = ".damaged";

}  // namespace

std::string SettingsDirectory() {
  return UserFolder("VELMORIA_CONFIG_DIR", "XDG_CONFIG_HOME", ".config");
}

SettingsStore::SettingsStore() : directory_(SettingsDirectory()) {}

std::string SettingsStore::HivePath(Hive hive) const {
  return directory_ +
         (hive == Hive::kCurrentUser ? "/HKEY_CURRENT_USER.reg" : "/HKEY_LOCAL_MACHINE.reg");
}

// Takes no lock: since Edit renames a finished file into place, a reader meets either the old text
// or the new one, whole.
SettingsStatus SettingsStore::Load(Hive hive, SettingsHive* out) const {
  std::string text, error;
  switch (ReadWholeFile(HivePath(hive), &text, &error)) {
    // No file yet means an empty hive, so the lookup that follows decides the answer, just as for
    // a key that was never set.
    case FileRead::kMissing:
      *out = SettingsHive();
      return SettingsStatus::Ok();
    case FileRead::kError:
      return IoError(error);
    case FileRead::kOk:
      break;
  }
  // Lines that cannot be read cost only their own settings; the next change
  // keeps the file aside (Edit).
  SettingsHive::Parse(text, out);
  // The status from Parse is dropped on purpose, so a damaged file, or one of another version,
  // still serves reads with what could be understood. Only Edit acts on that status.
  return SettingsStatus::Ok();
}

SettingsStatus SettingsStore::GetValue(Hive hive, const KeyPath& key, std::string_view name,
                                       SettingValue* out) const {
  SettingsHive loaded;
  if (auto status = Load(hive, &loaded); !status.ok())
    return status;
  return loaded.GetValue(key, name, out);
}

SettingsStatus SettingsStore::GetString(Hive hive, const KeyPath& key, std::string_view name,
                                        std::string* out) const {
  SettingValue value;
  if (auto status = GetValue(hive, key, name, &value); !status.ok())
    return status;
  // On a mismatch the caller's output keeps its old content; it is assigned only on success.
  if (value.type != SettingValue::Type::kString)
    return {SettingsStatus::kWrongType, "\"" + std::string(name) + "\" is not a text"};
  *out = std::move(value.text);
  return SettingsStatus::Ok();
}

SettingsStatus SettingsStore::GetDword(Hive hive, const KeyPath& key, std::string_view name,
                                       uint32_t* out) const {
  SettingValue value;
  if (auto status = GetValue(hive, key, name, &value); !status.ok())
    return status;
  if (value.type != SettingValue::Type::kDword)
    return {SettingsStatus::kWrongType, "\"" + std::string(name) + "\" is not a dword"};
  *out = value.dword;
  return SettingsStatus::Ok();
}

std::string SettingsStore::ReadString(Hive hive, const KeyPath& key, std::string_view name,
                                      std::string_view fallback) const {
  std::string text;
  // Every failure gives the fallback, be it a missing value, the wrong type or an unreadable file.
  // A stored empty text is a success and comes back empty.
  return GetString(hive, key, name, &text).ok() ? text : std::string(fallback);
}

uint32_t SettingsStore::ReadDword(Hive hive, const KeyPath& key, std::string_view name,
                                  uint32_t fallback) const {
  uint32_t value = 0;
  return GetDword(hive, key, name, &value).ok() ? value : fallback;
}

SettingsStatus SettingsStore::KeyExists(Hive hive, const KeyPath& key) const {
  SettingsHive loaded;
  if (auto status = Load(hive, &loaded); !status.ok())
    return status;
  return loaded.KeyExists(key);
}

SettingsStatus SettingsStore::ListSubkeys(Hive hive, const KeyPath& key,
                                          std::vector<std::string>* out) const {
  // Cleared before loading, so that a failed read leaves an empty list and not the names of an
  // earlier call.
  out->clear();
  SettingsHive loaded;
  if (auto status = Load(hive, &loaded); !status.ok())
    return status;
  return loaded.ListSubkeys(key, out);
}

SettingsStatus SettingsStore::ListValues(Hive hive, const KeyPath& key,
                                         std::vector<NamedSetting>* out) const {
  out->clear();
  SettingsHive loaded;
  if (auto status = Load(hive, &loaded); !status.ok())
    return status;
  return loaded.ListValues(key, out);
}

SettingsStatus SettingsStore::Edit(Hive hive,
                                   const std::function<SettingsStatus(SettingsHive&)>& edit) {
  std::string error;
  if (!MakePrivateFolders(directory_, &error))
    return NotSaved(error);
  const std::string path = HivePath(hive);
  // Held until the function returns, so reading, editing and replacing are one step for other
  // writers. Were the file read before locking, two processes could start from the same text and
  // the second would undo the first one's change.
  FileLock lock(path);
  if (!lock.locked())
    return NotSaved(lock.error());
  // Only a writer that died mid-write leaves these; none can be at work now.
  RemoveLeftoverTemporaries(path);
  std::string before;
  // A file that cannot be read at all (no permission, a folder, an I/O
  // error) may still be whole: it is never replaced.
  switch (ReadWholeFile(path, &before, &error)) {
    case FileRead::kError:
      return NotSaved(error);
    case FileRead::kMissing:
      before.clear();
      break;
    case FileRead::kOk:
      break;
  }
  SettingsHive loaded;
  // The hive is filled even when the status is kMalformed; the status is kept to decide below
  // whether the old file must be set aside.
  const SettingsStatus damage = SettingsHive::Parse(before, &loaded);
  // A newer program's file would lose what only that program understands.
  if (damage.code == SettingsStatus::kOtherVersion)
    return NotSaved(path + " was written by another version of the program and is left as it is");
  // A failing edit returns its own status without a notice, and whatever it had already changed
  // goes away with the hive in memory.
  if (auto status = edit(loaded); !status.ok())
    return status;
  const std::string after = loaded.Serialize();
  // Setting a value to what it already holds ends here without a write. A damaged file goes on
  // even when the edit changed nothing, so its copy is made and the file is written anew.
  if (damage.ok() && after == before)
    return SettingsStatus::Ok();
  // What could not be read is never thrown away: the file as it was stays
  // beside the new one, for the user or a newer version to recover.
  std::string kept;
  // The copy must exist before the replacement, which takes away the only original. If copying
  // fails, the change is given up and the file stays as it was.
  if (!damage.ok() && !KeepCopyAside(path, kDamagedSuffix, &kept, &error)) {
    return NotSaved(path + " could not be read in full (" + damage.detail +
                    ") and could not be kept aside: " + error);
  }
  // Mode 0600 lets only the owner read and write the file.
  if (!ReplaceFileContents(path, after, 0600, &error)) {
    // The original is still in place after a failed replacement, so the copy is surplus; left
    // there, each new try would add another numbered one.
    if (!kept.empty())
      unlink(kept.c_str());
    return NotSaved(error);
  }
  // Told only now, because the sentence says that the file has been written anew.
  if (!kept.empty()) {
    TellSettingsNotice("The settings file " + path + " could not be read in full (" +
                       damage.detail + "), so it was kept as " + kept +
                       " and written anew with the settings that could be read.");
  }
  return SettingsStatus::Ok();
}

SettingsStatus SettingsStore::SetString(Hive hive, const KeyPath& key, std::string_view name,
                                        std::string_view text) {
  // Capturing by reference is fine here, as Edit runs the function before it returns and does not
  // store it.
  return Edit(hive,
              [&](SettingsHive& h) { return h.SetValue(key, name, SettingValue::String(text)); });
}

SettingsStatus SettingsStore::SetDword(Hive hive, const KeyPath& key, std::string_view name,
                                       uint32_t value) {
  return Edit(hive,
              [&](SettingsHive& h) { return h.SetValue(key, name, SettingValue::Dword(value)); });
}

SettingsStatus SettingsStore::CreateKey(Hive hive, const KeyPath& key) {
  return Edit(hive, [&](SettingsHive& h) { return h.CreateKey(key); });
}

SettingsStatus SettingsStore::DeleteValue(Hive hive, const KeyPath& key, std::string_view name) {
  // A refusal by the hive passes through Edit unchanged, and the file is not written.
  return Edit(hive, [&](SettingsHive& h) { return h.DeleteValue(key, name); });
}

SettingsStatus SettingsStore::DeleteKey(Hive hive, const KeyPath& key) {
  return Edit(hive, [&](SettingsHive& h) { return h.DeleteKey(key); });
}

}  // namespace platform
