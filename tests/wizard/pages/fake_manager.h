/*
 * Serves a settable drive list and processor record through zelk::IManager and records calls to
 * EnumerateDevices. A test fills recorders and cpu before handing the manager over. Enumeration
 * leaves the list as it is, so GetRecorderCount and GetRecorder report whatever the test put
 * there. The remaining methods keep no state and give fixed answers such as null, zero, true or
 * false.
 */
#pragma once

// A manager whose drive list and processor a test sets: enumeration is
// counted and remembers its thread.

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "zelk/cpu_info.h"
#include "zelk/imanager.h"
#include "zelk/object_impl.h"

namespace pages_test {

class FakeManager final : public zelk::Object<zelk::IManager, zelk::kIdManager> {
 public:
  // Reports success but keeps no sink, so GetEventSink still gives null afterwards.
  bool SetEventSink(zelk::IEventSink*, const uint8_t*) override { return true; }
  zelk::IEventSink* GetEventSink() override { return nullptr; }
  int32_t GetLastErrorCode(zelk::IRecorder*) override { return 0; }
  zelk::IValueBag* GetLastErrorParams(zelk::IRecorder*) override { return nullptr; }
  int32_t ClearLastError(zelk::IRecorder*) override { return 0; }
  zelk::IString* FormatMessageText(int32_t, zelk::IValueBag*) override { return nullptr; }
  zelk::IString* FormatParamText(zelk::IString*, zelk::IValueBag*) override { return nullptr; }
  zelk::IString* GetMessageText(int32_t) override { return nullptr; }
  bool IsErrorMessage(int32_t) override { return false; }
  bool IsInfoMessage(int32_t) override { return false; }
  bool IsWarningMessage(int32_t) override { return false; }
  zelk::MessageKind GetMessageKind(int32_t) override { return zelk::MessageKind::Debug; }
  bool EnumerateDevices() override {
    // The count rises before the thread id is stored, and only the count is atomic. Seeing it
    // change is therefore not enough to read enumeratedOn; the enumerating call must have finished
    // first, for example by joining its thread.
    ++enumerations;
    enumeratedOn = std::this_thread::get_id();
    return true;
  }
  int32_t GetRecorderCount() override { return static_cast<int32_t>(recorders.size()); }
  zelk::IRecorder* GetRecorder(int32_t index) override {
    if (index < 0 || static_cast<size_t>(index) >= recorders.size())
      return nullptr;
    // The caller receives a reference of its own: share adds one and detach hands it over.
    // Releasing it leaves the one held in recorders untouched.
    return zelk::share(recorders[static_cast<size_t>(index)].get()).detach();
  }
  int32_t GetSpareListCount() override { return 0; }
  zelk::IObject* GetSpareListItem(int32_t) override { return nullptr; }
  int32_t GetDeviceCount() override { return 0; }
  zelk::IDevice* GetDevice(int32_t) override { return nullptr; }
  bool DisableAutorun() override { return true; }
  bool RestoreAutorun() override { return true; }
  void SetTempFileName(zelk::IString*) override {}
  zelk::IString* GetTempFileName() override { return nullptr; }
  bool DeleteTempFile() override { return true; }
  zelk::IString* GetSystemInformation() override { return nullptr; }
  zelk::IString* CreateString(const char*) override { return nullptr; }
  zelk::IString* CreateStringW(const char16_t*) override { return nullptr; }
  zelk::IDataStream* CreateFileStream(zelk::IString*, uint64_t, uint64_t) override {
    return nullptr;
  }
  zelk::IDataStream* CreateMemoryStream(const void*, uint32_t) override { return nullptr; }
  zelk::IDataStream* CreateZeroFillStream(uint32_t) override { return nullptr; }
  zelk::IDataStream* CreateBackupOnErrorStream(zelk::IDataStream*, zelk::IDataStream*) override {
    return nullptr;
  }
  zelk::IDataStream* CacheStreamToTempFile(zelk::IDataStream*) override { return nullptr; }
  zelk::IDataStream* CreateReadAheadStream(zelk::IBlockStream*) override { return nullptr; }
  uint32_t GetCpuInfo(zelk::CpuInfoRecord* info) override {
    *info = cpu;
    return 1;
  }

  std::vector<zelk::Ref<zelk::IRecorder>> recorders;
  // Fixed values keep tests independent of the processor they run on; a test can overwrite them
  // before GetCpuInfo copies the record out.
  zelk::CpuInfoRecord cpu{0, 500, 6, 0, 0, "GenuineTest"};
  std::atomic<int> enumerations{0};
  std::thread::id enumeratedOn;
};

}  // namespace pages_test
