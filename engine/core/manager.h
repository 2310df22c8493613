// The process-wide manager: one object with three faces (IManager,
// IMessageSource, IMessageHub) and one reference count.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/autorun.h"
#include "engine/drivers/driver_descriptor.h"
#include "engine/messages/message_hub.h"
#include "engine/recorder/device_enumeration.h"
#include "platform/settings_store.h"
#include "zelk/imanager.h"

namespace zelk {

class Manager final : public IManager, public IMessageSource, public IMessageHub {
 public:
  int32_t AddRef() override;
  // Reaching zero destroys the manager, unless it is already being torn down.
  int32_t Release() override;
  // 0 and 1: IManager; 19: IMessageSource; 21: IMessageHub.
  bool QueryInterface(int32_t id, void** out) override;

  // Message routing.
  bool SetEventSink(IEventSink* sink, const uint8_t* filters) override;
  IEventSink* GetEventSink() override;
  int32_t GetLastErrorCode(IRecorder* recorder) override;
  IValueBag* GetLastErrorParams(IRecorder* recorder) override;
  int32_t ClearLastError(IRecorder* recorder) override;

  // Message texts.
  IString* FormatMessageText(int32_t code, IValueBag* params) override;
  IString* FormatParamText(IString* text, IValueBag* params) override;
  IString* GetMessageText(int32_t code) override;
  bool IsErrorMessage(int32_t code) override;
  bool IsInfoMessage(int32_t code) override;
  bool IsWarningMessage(int32_t code) override;
  MessageKind GetMessageKind(int32_t code) override;

  // Device enumeration and autorun.
  bool EnumerateDevices() override;
  int32_t GetRecorderCount() override;
  IRecorder* GetRecorder(int32_t index) override;
  int32_t GetSpareListCount() override;
  IObject* GetSpareListItem(int32_t index) override;
  int32_t GetDeviceCount() override;
  IDevice* GetDevice(int32_t index) override;
  bool DisableAutorun() override;
  bool RestoreAutorun() override;

  // Temporary file.
  void SetTempFileName(IString* name) override;
  IString* GetTempFileName() override;
  bool DeleteTempFile() override;

  IString* GetSystemInformation() override;
  IString* CreateString(const char* text) override;
  IString* CreateStringW(const char16_t* text) override;

  // Stream factories.
  IDataStream* CreateFileStream(IString* path, uint64_t start, uint64_t length) override;
  IDataStream* CreateMemoryStream(const void* data, uint32_t length) override;
  IDataStream* CreateZeroFillStream(uint32_t length) override;
  IDataStream* CreateBackupOnErrorStream(IDataStream* primary, IDataStream* backup) override;
  IDataStream* CacheStreamToTempFile(IDataStream* stream) override;
  IDataStream* CreateReadAheadStream(IBlockStream* stream) override;

  uint32_t GetCpuInfo(CpuInfoRecord* info) override;

  // IMessageSource: the manager's own reports, with a null sender.
  void SetKindFiltered(MessageKind kind, bool filtered) override;
  bool IsKindFiltered(MessageKind kind) override;
  bool IsMessageFiltered(int32_t code) override;
  void ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) override;
  void ReportProgress(ProgressKind kind, int32_t value) override;
  void ReportBuffer(int32_t kind, int32_t value) override;
  bool QueryAbort(ProgressKind kind) override;
  IValueBag* CreateParams() override;

  // IMessageHub.
  void AddMessageSource(IMessageSource* source) override;
  void RemoveMessageSource(IMessageSource* source) override;
  void ReportMessage(IObject* sender, Operation op, Phase phase, int32_t code,
                     IValueBag* params) override;
  void ReportProgress(IObject* sender, ProgressKind kind, int32_t value) override;
  void ReportBuffer(IObject* sender, int32_t kind, int32_t value) override;
  bool QueryAbort(IObject* sender, ProgressKind kind) override;

  // Operations of the enumeration: the lists emptied, a unit's settings and
  // its driver, the identification table's two searches, and the subkeys of
  // a local-machine key as the autorun switch sees them.
  void ReleaseDevices();
  bool LoadDeviceSettings(std::string_view unitName, IValueBag* settings);
  bool ChooseDriver(std::string_view unitName, int deviceType, IValueBag* settings,
                    drivers::DriverDescriptor* out);
  int DriverIdFromInquiry(std::string_view vendorAndProduct);
  int DriverIdFromName(std::string_view name);
  const drivers::DriverDescriptor* DriverDescriptorForId(IValueBag* settings);
  const drivers::DriverDescriptor* DefaultDriverDescriptor();
  platform::SettingsStatus EnumRegistrySubkeys(const platform::KeyPath& path,
                                               std::vector<std::string>* names);
  // Every unit of the last scan, each with a reference.
  std::vector<Ref<IDevice>> ListedDevices();

  // The temporary file this manager created at construction; empty when the
  // system refused one. Deleted at teardown whatever name a client set since.
  std::string OwnTempFile();

 private:
  friend bool CreateManager(int32_t id, void** out);
  friend void CleanupManager();
  friend Ref<Manager> CurrentManager();

  Manager();
  ~Manager() override;
  bool AddRefUnlessDying();
  // With the singleton lock held: true for the one caller that tears down.
  bool ClaimTeardown();
  static void Destroy(Manager* manager);
  // Releases what the manager holds; its storage stays for those who still
  // hold it.
  void TearDown();
  // For the one caller that claimed the teardown.
  static void TearDownHeld(Manager* manager);

  std::atomic<int32_t> refs_{1};
  bool tearing_down_ = false;  // guarded by the singleton lock
  bool torn_down_ = false;     // guarded by the singleton lock
  MessageHub hub_;
  DeviceLists devices_;
  AutorunSwitch autorun_{SystemAutorunSettings()};
  // Guards the three below. Whoever deletes the own file before teardown
  // clears own_temp_file_, so a later file of the same name is never touched;
  // a cache that makes the file anew under the name this manager chose makes
  // it its own again.
  std::mutex temp_mutex_;
  Ref<IString> temp_file_name_;
  std::string own_temp_file_;
  std::string chosen_temp_file_;
};

// ZELK_CreateManager: the singleton, created on first use, asked for id.
bool CreateManager(int32_t id, void** out);
// ZELK_Cleanup: destroys the singleton, if there is one.
void CleanupManager();
// The live manager with a reference, or null; for engine code that reports or
// makes objects outside any call from the client.
Ref<Manager> CurrentManager();

}  // namespace zelk
