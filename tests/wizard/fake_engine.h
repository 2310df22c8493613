// An engine manager that counts what it hands out: every string object and
// every reference on itself, so that a test can tell that a wizard run gave
// back all it took. ZELK_CreateManager's stand-in makes one per call, or
// fails on request. Its drive list and processor are the test's, and it
// counts enumerations and remembers their thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <cstring>

#include "zelk/cpu_info.h"
#include "zelk/idisc.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/object_impl.h"

namespace tesmond::testkit {

// Totals over all fake managers and strings of the test program. The counts are atomic because
// objects may be taken and released on different threads; the two switches are plain and should be
// set before other threads start.
struct FakeEngineCounts {
  std::atomic<int> liveStrings{0};
  std::atomic<int> liveManagers{0};
  // Sums the references on all managers, including the one each is made with, so it returns to its
  // earlier value once everything is given back.
  std::atomic<int> managerRefs{0};
  // Goes up with each manager that FakeCreateManager makes and is not lowered when one is deleted.
  std::atomic<int> created{0};
  // Tested before createWithoutStoring, so it wins when both are set.
  bool failCreate = false;
  bool createWithoutStoring = false;  // answers true but stores nothing
};

// The static inside an inline function is one object for the whole program, whichever source files
// include this header. Its values carry over from test to test, so a test has to reset them or
// compare with what it found.
inline FakeEngineCounts& FakeEngine() {
  static FakeEngineCounts counts;
  return counts;
}

// A string that is counted from constructor to destructor, so a reference that is not released
// shows up as a liveStrings value that stays too high.
class FakeString final : public zelk::Object<zelk::IString, zelk::kIdString> {
 public:
  explicit FakeString(std::string text) : text_(std::move(text)) { ++FakeEngine().liveStrings; }
  ~FakeString() override { --FakeEngine().liveStrings; }
  uint32_t GetLength() override { return static_cast<uint32_t>(text_.size()); }
  // The pointer belongs to this object and is valid as long as the string is.
  const char* GetText() override { return text_.c_str(); }
  // The wide text is empty whatever the string holds; tests have to read GetText.
  const char16_t* GetTextW() override { return u""; }

 private:
  std::string text_;
};

// The caller owns the result and has to release it, or liveStrings does not come back down.
inline zelk::IString* NewFakeString(std::string text) {
  return new FakeString(std::move(text));
}

// Keeps two counts in step: its own refs_, which decides when it is deleted, and the shared
// managerRefs, which a test can still read after the manager is gone.
class FakeManager final : public zelk::IManager {
 public:
  // Made with one reference, which the maker holds.
  FakeManager() {
    ++FakeEngine().liveManagers;
    ++FakeEngine().managerRefs;
  }

  int32_t AddRef() override {
    ++FakeEngine().managerRefs;
    return ++refs_;
  }
  int32_t Release() override {
    --FakeEngine().managerRefs;
    // The new count is kept in a local because refs_ no longer exists after the delete, and the
    // value is still to be returned.
    const int32_t left = --refs_;
    if (left == 0)
      delete this;
    return left;
  }
  bool QueryInterface(int32_t id, void** out) override {
    if (id == zelk::kIdMain || id == zelk::kIdManager) {
      // The caller gets a reference of its own with the pointer; a refused id adds none and stores
      // null.
      AddRef();
      *out = static_cast<zelk::IManager*>(this);
      return true;
    }
    *out = nullptr;
    return false;
  }

  // Takes the new reference before dropping the old one, so that setting the same sink again
  // cannot destroy it in between. A null sink gives back the reference that was held.
  bool SetEventSink(zelk::IEventSink* sink, const uint8_t* filters) override {
    if (sink)
      sink->AddRef();
    if (sink_)
      sink_->Release();
    sink_ = sink;
    sinkCalls.push_back(sink != nullptr);
    // The filters must hold kMessageKindCount bytes. A call without filters leaves the last ones
    // in place, so removing a sink that way does not wipe what a test wants to check.
    if (filters)
      lastFilters.assign(filters, filters + zelk::kMessageKindCount);
    return true;
  }
  // Adds a reference for the caller, who has to release the sink; null when none is set.
  zelk::IEventSink* GetEventSink() override {
    if (sink_)
      sink_->AddRef();
    return sink_;
  }
  int32_t GetLastErrorCode(zelk::IRecorder*) override { return 0; }
  zelk::IValueBag* GetLastErrorParams(zelk::IRecorder*) override { return nullptr; }
  int32_t ClearLastError(zelk::IRecorder*) override { return 0; }
  // Gives the same text as GetMessageText and ignores the values: code 5 becomes "message 5".
  zelk::IString* FormatMessageText(int32_t code, zelk::IValueBag*) override {
    return NewFakeString("message " + std::to_string(code));
  }
  // Returns a new copy of the text with its placeholders unfilled, and an empty string for null.
  zelk::IString* FormatParamText(zelk::IString* text, zelk::IValueBag*) override {
    return NewFakeString(text ? text->GetText() : "");
  }
  zelk::IString* GetMessageText(int32_t code) override {
    return NewFakeString("message " + std::to_string(code));
  }
  bool IsErrorMessage(int32_t code) override { return code < 0; }
  bool IsInfoMessage(int32_t) override { return false; }
  bool IsWarningMessage(int32_t) override { return false; }
  // Matches the three questions above: negative codes are errors and the others debug messages, so
  // nothing is info or a warning.
  zelk::MessageKind GetMessageKind(int32_t code) override {
    return code < 0 ? zelk::MessageKind::Error : zelk::MessageKind::Debug;
  }
  // Leaves the recorder list as the test filled it. The thread id is not atomic, so a test should
  // read it after the enumerating thread has been joined or otherwise synchronized with.
  bool EnumerateDevices() override {
    ++enumerations;
    enumeratedOn = std::this_thread::get_id();
    return true;
  }
  int32_t GetRecorderCount() override { return static_cast<int32_t>(recorders.size()); }
  zelk::IRecorder* GetRecorder(int32_t index) override {
    // The negative check comes first, since -1 converted to size_t would be a huge number.
    if (index < 0 || static_cast<size_t>(index) >= recorders.size())
      return nullptr;
    // Share adds a reference and detach hands it to the caller, so the list keeps its own and the
    // caller has to release the one it got.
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
  bool DeleteTempFile() override { return false; }
  // The thread is noted before the hook runs, so it is already set while the hook holds the scan
  // up.
  zelk::IString* GetSystemInformation() override {
    systemInformationOn = std::this_thread::get_id();
    if (duringSystemInformation)
      duringSystemInformation();
    return NewFakeString("FAKE SYSTEM\n");
  }
  // Null is taken as an empty text, because a std::string must not be built from a null pointer.
  zelk::IString* CreateString(const char* text) override { return NewFakeString(text ? text : ""); }
  zelk::IString* CreateStringW(const char16_t*) override { return NewFakeString(""); }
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
  // Copies the record the test has set in cpu; info must point to a record, as it is not checked.
  uint32_t GetCpuInfo(zelk::CpuInfoRecord* info) override {
    *info = cpu;
    return 1;
  }

  std::vector<bool> sinkCalls;  // true: a sink was installed, false: removed
  std::vector<uint8_t> lastFilters;
  std::vector<zelk::Ref<zelk::IRecorder>> recorders;
  zelk::CpuInfoRecord cpu{0, 500, 6, 0, 0, "GenuineTest"};
  std::atomic<int> enumerations{0};
  std::thread::id enumeratedOn;
  // Runs inside GetSystemInformation, on its caller's thread: a scan that
  // takes as long as the test wants.
  std::function<void()> duringSystemInformation;
  std::thread::id systemInformationOn;

 private:
  // Private, so that a manager cannot live on the stack or be deleted from outside: Release is the
  // way to end it.
  ~FakeManager() override { --FakeEngine().liveManagers; }

  std::atomic<int32_t> refs_{1};
  zelk::IEventSink* sink_ = nullptr;
};

// Counts its references; the test owns the object and checks the count.
template <class Iface>
class CountedObject : public Iface {
 public:
  // The count starts at 0 and Release deletes nothing, so the object may be a local of the test.
  // Balanced use ends at 0 again; a negative count means one release too many.
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  // Refuses every id, the object's own included, and adds no reference.
  bool QueryInterface(int32_t, void** out) override {
    *out = nullptr;
    return false;
  }
  std::atomic<int32_t> refs{0};
};

// A recorder that tells who it is and does nothing else.
class FakeRecorder final : public CountedObject<zelk::IRecorder> {
 public:
  FakeRecorder(const char* vendorProduct, uint8_t host, uint8_t target, const char* driver) {
    // Clearing the record first matters for the strings too: the copies stop one byte short of
    // each field, so the zero left in the last byte ends even a name that was cut.
    std::memset(&info_, 0, sizeof info_);
    std::strncpy(info_.vendorProduct, vendorProduct, sizeof info_.vendorProduct - 1);
    std::strncpy(info_.driverLabel, driver, sizeof info_.driverLabel - 1);
    info_.hostAdapter = host;
    info_.target = target;
  }
  bool GetDeviceInfo(drivers::DeviceInfoRecord* info) override {
    *info = info_;
    return true;
  }
  zelk::ICD* CreateDisc(uint32_t) override { return nullptr; }
  bool GetCapabilityFlag(drivers::WriterCapsRecord*) override { return false; }
  bool OpenTray() override { return false; }
  bool CloseTray() override { return false; }
  bool LockTray(bool) override { return false; }
  void ResetDevice() override {}
  bool GetWriterCaps(drivers::WriterCapsRecord*) override { return false; }
  bool WriteCD(zelk::ICD*, const zelk::WriteSettings*) override { return false; }
  bool CanCDBeWritten(zelk::ICD*, const zelk::WriteSettings*, uint32_t) override { return false; }
  bool WritePart(uint32_t*, zelk::IBuffer*) override { return false; }
  zelk::IBuffer* CreateWriteBuffer(uint32_t, uint32_t) override { return nullptr; }

 private:
  drivers::DeviceInfoRecord info_;
};

// A disc that serves as an identity to pass around and count: its answers are no, zero or null
// throughout, and -1 for the index of a first new session.
class FakeDisc final : public CountedObject<zelk::ICD> {
 public:
  zelk::IDevice* GetDevice() override { return nullptr; }
  bool Attach() override { return false; }
  bool Detach() override { return false; }
  bool IsAttached() override { return false; }
  bool IsPseudoAttached() override { return false; }
  int32_t GetReservedValue() override { return 0; }
  bool IsMultisession() override { return false; }
  bool IsFinalized() override { return false; }
  bool IsDiscChanged() override { return false; }
  int32_t GetSessionCount() override { return 0; }
  zelk::ISession* GetSession(int32_t) override { return nullptr; }
  zelk::ISession* GetSessionByNumber(int32_t) override { return nullptr; }
  zelk::ITrack* FindTrack(int32_t) override { return nullptr; }
  zelk::ICD* CreatePseudoCopy() override { return nullptr; }
  bool IsEmpty() override { return false; }
  int32_t GetRemainingBlocks() override { return 0; }
  bool TestReserved(int32_t) override { return false; }
  bool SetFinalized(bool) override { return false; }
  bool SetMultisession(bool) override { return false; }
  int32_t FirstNewSessionIndex() override { return -1; }
  zelk::ISession* CreateSession() override { return nullptr; }
  bool RemoveSession(zelk::ISession*) override { return false; }
};

// The last manager FakeCreateManager made; it lives as long as its
// references.
inline FakeManager*& LastFakeManager() {
  static FakeManager* last = nullptr;
  return last;
}

// Clears the output first, so both early exits leave null there; createWithoutStoring then answers
// true with nothing to use.
inline bool FakeCreateManager(int32_t id, void** out) {
  *out = nullptr;
  if (FakeEngine().failCreate)
    return false;
  if (FakeEngine().createWithoutStoring)
    return true;
  auto* manager = new FakeManager;
  ++FakeEngine().created;
  LastFakeManager() = manager;
  // For an accepted id the count goes from 1 to 2 here and back to 1 with the Release below,
  // leaving the caller's reference. For a refused id that Release deletes the manager, though it
  // has been counted in created.
  const bool answered = manager->QueryInterface(id, out);
  manager->Release();
  return answered;
}

}  // namespace tesmond::testkit
