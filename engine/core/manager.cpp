/*
 * Creates, hands out and tears down the process-wide manager, and forwards its calls to the
 * message hub, the device lists, the autorun switch and the stream factories. CreateManager,
 * CurrentManager and CleanupManager meet at g_singleton under one mutex. The last Release or a
 * cleanup claims the teardown, which runs once outside that mutex; the storage is freed when the
 * count next reaches zero. Objects returned as raw pointers are detached from their Ref, so the
 * caller takes over that reference.
 */
#include "engine/core/manager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <new>

#include "engine/core/string_object.h"
#include "engine/core/system_information.h"
#include "engine/core/value_bag.h"
#include "engine/devlib/drive_table.h"
#include "engine/messages/debug_sink.h"
#include "engine/messages/message_format.h"
#include "engine/messages/message_table.h"
#include "engine/recorder/driver_choice.h"
#include "engine/streams/backup_on_error_stream.h"
#include "engine/streams/memory_stream.h"
#include "engine/streams/stream_services.h"
#include "engine/streams/zero_fill_stream.h"
#include "platform/temp_file.h"

namespace zelk {
namespace {

std::mutex g_singleton_mutex;
// Holds no reference of its own, so the count can reach zero while this still points at the
// manager. Code that takes a reference from here goes through AddRefUnlessDying with the mutex
// held.
Manager* g_singleton = nullptr;

IString* NewString(std::string_view text) {
  return MakeString(text).detach();
}

}  // namespace

Manager::Manager() {
  // Just the name is kept: the descriptor is closed at once and the file stays on disk until it is
  // deleted. If creation fails, all three name fields stay empty.
  if (std::optional<platform::TempFile> temp = platform::CreateTempFile("ZELK")) {
    ::close(temp->fd);
    own_temp_file_ = temp->path;
    chosen_temp_file_ = temp->path;
    temp_file_name_ = MakeString(own_temp_file_);
  }
  hub_.SetSink(adopt<IEventSink>(new (std::nothrow) DebugEventSink(this)).get());
}

// Order matters: the units' driver handles and the sinks hold references on
// this manager and may report while they go, so they leave while everything
// they could reach still stands.
void Manager::TearDown() {
  RestoreAutorun();
  ReleaseDevices();
  hub_.DropSink();
  {
    std::lock_guard lock(temp_mutex_);
    temp_file_name_.reset();
    if (!own_temp_file_.empty())
      ::unlink(own_temp_file_.c_str());
  }
  hub_.DropRecords();
}

// Only a manager that no call ever handed out is freed without a teardown.
Manager::~Manager() {
  if (!torn_down_)
    TearDown();
}

// The teardown runs at once; the storage goes with the last reference, so a
// recorder, disc or stream that a client still holds finds a silent manager
// with empty lists rather than freed memory when it reports or lets go.
void Manager::TearDownHeld(Manager* manager) {
  // This reference keeps the count above zero while TearDown lets go of objects that may release
  // the manager in turn. After a last Release it goes from 0 to 1; in a cleanup with two client
  // references, from 2 to 3.
  manager->refs_.fetch_add(1, std::memory_order_relaxed);
  manager->TearDown();
  {
    std::lock_guard lock(g_singleton_mutex);
    // Must be set before the Release below: if that one reaches zero, Destroy reads the flag and
    // frees the storage. Otherwise the last client's Release does so.
    manager->torn_down_ = true;
  }
  manager->Release();
}

std::string Manager::OwnTempFile() {
  std::lock_guard lock(temp_mutex_);
  return own_temp_file_;
}

int32_t Manager::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed) + 1;
}

int32_t Manager::Release() {
  // Acquire-release ordering lets the thread that reaches zero see what other threads wrote before
  // their own releases. AddRef merely counts, so relaxed order is enough there.
  const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left > 0)
    return left;
  if (left == 0)
    Destroy(this);
  return 0;
}

bool Manager::AddRefUnlessDying() {
  // A plain increment could revive a manager whose count has already reached zero. A failed
  // exchange reloads n: if it was 2 and another thread releases, the retry goes from 1 to 2, while
  // a reload of 0 ends the loop. The caller holds the singleton mutex, which Destroy also needs
  // before it can free the storage.
  int32_t n = refs_.load(std::memory_order_relaxed);
  while (n > 0)
    if (refs_.compare_exchange_weak(n, n + 1, std::memory_order_relaxed))
      return true;
  return false;
}

bool Manager::QueryInterface(int32_t id, void** out) {
  if (!out)
    return false;
  // Each face is a separate base with its own address, and void* drops the type, so the cast has
  // to come before the store. Success adds one reference for the caller; an unknown id stores null
  // and adds none.
  switch (id) {
    case kIdMain:
    case kIdManager:
      *out = static_cast<IManager*>(this);
      break;
    case kIdMessageSource:
      *out = static_cast<IMessageSource*>(this);
      break;
    case kIdMessageHub:
      *out = static_cast<IMessageHub*>(this);
      break;
    default:
      *out = nullptr;
      return false;
  }
  AddRef();
  return true;
}

bool Manager::SetEventSink(IEventSink* sink, const uint8_t* filters) {
  // Null leaves the present filters as they are. Otherwise the array must hold kMessageKindCount
  // bytes, a nonzero byte filtering its kind, and the filters are in place before the new sink is.
  if (filters)
    for (int32_t k = 0; k < kMessageKindCount; ++k)
      hub_.SetKindFiltered(static_cast<MessageKind>(k), filters[k] != 0);
  hub_.SetSink(sink);
  return true;
}

IEventSink* Manager::GetEventSink() {
  return hub_.Sink().detach();
}

int32_t Manager::GetLastErrorCode(IRecorder* recorder) {
  return hub_.LastErrorCode(recorder);
}

IValueBag* Manager::GetLastErrorParams(IRecorder* recorder) {
  return hub_.LastErrorParams(recorder).detach();
}

int32_t Manager::ClearLastError(IRecorder* recorder) {
  return hub_.ClearLastError(recorder);
}

IString* Manager::FormatMessageText(int32_t code, IValueBag* params) {
  return NewString(FillPlaceholders(MessageTemplate(code), params));
}

IString* Manager::FormatParamText(IString* text, IValueBag* params) {
  if (!text)
    return nullptr;
  return NewString(FillPlaceholders({text->GetText(), text->GetLength()}, params));
}

IString* Manager::GetMessageText(int32_t code) {
  return NewString(MessageTemplate(code));
}

bool Manager::IsErrorMessage(int32_t code) {
  return IsErrorCode(code);
}

bool Manager::IsInfoMessage(int32_t code) {
  return KindOfMessage(code) == MessageKind::Info;
}

bool Manager::IsWarningMessage(int32_t code) {
  return KindOfMessage(code) == MessageKind::Warning;
}

MessageKind Manager::GetMessageKind(int32_t code) {
  return KindOfMessage(code);
}

IString* Manager::CreateString(const char* text) {
  return MakeString(text).detach();
}

IString* Manager::CreateStringW(const char16_t* text) {
  return MakeStringW(text).detach();
}

bool Manager::EnumerateDevices() {
  // The result is true whatever the scan finds; the counts tell whether there are any units.
  devices_.Enumerate(this, static_cast<IMessageHub*>(this), static_cast<IMessageSource*>(this),
                     platform::SettingsStore());
  return true;
}
int32_t Manager::GetRecorderCount() {
  return devices_.RecorderCount();
}
IRecorder* Manager::GetRecorder(int32_t index) {
  return devices_.Recorder(index).detach();
}
int32_t Manager::GetSpareListCount() {
  return devices_.SpareCount();
}
IObject* Manager::GetSpareListItem(int32_t index) {
  return devices_.Spare(index).detach();
}
int32_t Manager::GetDeviceCount() {
  return devices_.DeviceCount();
}
IDevice* Manager::GetDevice(int32_t index) {
  return devices_.Device(index).detach();
}
bool Manager::DisableAutorun() {
  return autorun_.Disable();
}
bool Manager::RestoreAutorun() {
  return autorun_.Restore();
}
void Manager::ReleaseDevices() {
  devices_.Release(static_cast<IMessageHub*>(this));
}
bool Manager::LoadDeviceSettings(std::string_view unitName, IValueBag* settings) {
  // The qualifier is needed because the plain name would find this member instead of the free
  // function. The same holds for the other forwarders written this way.
  return zelk::LoadDeviceSettings(platform::SettingsStore(), this, unitName, settings);
}
bool Manager::ChooseDriver(std::string_view unitName, int deviceType, IValueBag* settings,
                           drivers::DriverDescriptor* out) {
  return zelk::ChooseDriver(unitName, deviceType, settings, out);
}
int Manager::DriverIdFromInquiry(std::string_view vendorAndProduct) {
  return devlib::DriverIdFromInquiry(vendorAndProduct);
}
int Manager::DriverIdFromName(std::string_view name) {
  return devlib::DriverIdFromName(name);
}
const drivers::DriverDescriptor* Manager::DriverDescriptorForId(IValueBag* settings) {
  return zelk::DriverDescriptorForId(settings);
}
const drivers::DriverDescriptor* Manager::DefaultDriverDescriptor() {
  return zelk::DefaultDriverDescriptor();
}
platform::SettingsStatus Manager::EnumRegistrySubkeys(const platform::KeyPath& path,
                                                      std::vector<std::string>* names) {
  // This goes past the autorun switch's mutex. With the settings the manager is built with, it
  // reports kNotFound and leaves names untouched.
  return autorun_.settings().ListSubkeys(path, names);
}
std::vector<Ref<IDevice>> Manager::ListedDevices() {
  return devices_.Devices();
}
// The scan first, so that the drive map shows what is attached now.
IString* Manager::GetSystemInformation() {
  EnumerateDevices();
  std::vector<drivers::DeviceInfoRecord> drives;
  for (const Ref<IDevice>& device : ListedDevices()) {
    // Each record starts zeroed, and a unit that gives no information is left out of the text.
    drivers::DeviceInfoRecord info{};
    if (device->GetDeviceInfo(&info))
      drives.push_back(info);
  }
  return MakeString(SystemInformationText(drives)).detach();
}
uint32_t Manager::GetCpuInfo(CpuInfoRecord* info) {
  return zelk::GetCpuInfo(info);
}

void Manager::SetTempFileName(IString* name) {
  // After the swap this holds the previous name. It is declared before the lock and so destroyed
  // after it, which keeps the release of a client's string outside the mutex.
  Ref<IString> old = share(name);
  std::lock_guard lock(temp_mutex_);
  std::swap(old, temp_file_name_);
}
IString* Manager::GetTempFileName() {
  std::lock_guard lock(temp_mutex_);
  // The copy takes its reference under the lock, so a concurrent SetTempFileName cannot drop the
  // string in between.
  return Ref<IString>(temp_file_name_).detach();
}
// The file is deleted and reported on outside the lock: the report reaches
// the client's sink, which may ask for the name.
bool Manager::DeleteTempFile() {
  Ref<IString> name;
  {
    std::lock_guard lock(temp_mutex_);
    name = temp_file_name_;
  }
  if (!DeleteTemporaryFile(static_cast<IMessageSource*>(this), name.get()))
    return false;
  std::lock_guard lock(temp_mutex_);
  // The comparison is by text, since a client may set the same path through another string object.
  // If the client named B while the manager made A, deleting B leaves A recorded, and teardown
  // still unlinks it.
  if (own_temp_file_ == name->GetText())
    own_temp_file_.clear();
  return true;
}
IDataStream* Manager::CreateFileStream(IString* path, uint64_t start, uint64_t length) {
  return OpenFileRange(static_cast<IMessageSource*>(this), path, start, length).detach();
}
IDataStream* Manager::CreateMemoryStream(const void* data, uint32_t length) {
  return MakeMemoryStream(static_cast<IMessageSource*>(this), data, length).detach();
}
IDataStream* Manager::CreateZeroFillStream(uint32_t length) {
  return MakeZeroFillStream(static_cast<IMessageSource*>(this), 1, length).detach();
}
IDataStream* Manager::CreateBackupOnErrorStream(IDataStream* primary, IDataStream* backup) {
  return MakeBackupOnErrorStream(static_cast<IMessageSource*>(this), primary, backup).detach();
}
// After a write the client deletes the file, and the next write of the same
// run caches under the same name again: the file the cache makes then is
// this manager's and goes at teardown, so a stopped or failed second write
// leaves nothing behind.
IDataStream* Manager::CacheStreamToTempFile(IDataStream* stream) {
  Ref<IString> name;
  bool remake = false;
  {
    std::lock_guard lock(temp_mutex_);
    name = temp_file_name_;
    // True when the current name is the one chosen at construction and the manager has given up
    // its own file, as after DeleteTempFile. On a first write own_temp_file_ is still set, so
    // there is nothing to reclaim.
    remake = name && name->GetText() && own_temp_file_.empty() && !chosen_temp_file_.empty() &&
             chosen_temp_file_ == name->GetText();
  }
  struct stat st {};
  // Just a path known to be absent qualifies; a file already there would otherwise be claimed and
  // deleted at teardown. lstat also counts a dangling link as present, and other errors leave the
  // file unclaimed.
  remake = remake && ::lstat(name->GetText(), &st) != 0 && errno == ENOENT;
  Ref<IDataStream> cached =
      CacheStreamInFile(static_cast<IMessageSource*>(this), name.get(), stream);
  // The test looks at the disk, not at the returned stream, so a partial file from a failed
  // caching is claimed too. The lock was released meanwhile, hence the second look at
  // own_temp_file_.
  if (remake && ::lstat(name->GetText(), &st) == 0) {
    std::lock_guard lock(temp_mutex_);
    if (own_temp_file_.empty())
      own_temp_file_ = chosen_temp_file_;
  }
  return cached.detach();
}
IDataStream* Manager::CreateReadAheadStream(IBlockStream* stream) {
  return OpenBlockStream(static_cast<IMessageSource*>(this), stream).detach();
}

void Manager::SetKindFiltered(MessageKind kind, bool filtered) {
  hub_.SetKindFiltered(kind, filtered);
}

bool Manager::IsKindFiltered(MessageKind kind) {
  return hub_.IsKindFiltered(kind);
}

bool Manager::IsMessageFiltered(int32_t code) {
  return hub_.IsMessageFiltered(code);
}

void Manager::ReportMessage(Operation op, Phase phase, int32_t code, IValueBag* params) {
  // The filter is applied here for the manager's own messages; the overload with a sender passes
  // everything on to the hub.
  if (!IsMessageFiltered(code))
    hub_.ReportMessage(nullptr, op, phase, code, params);
}

void Manager::ReportProgress(ProgressKind kind, int32_t value) {
  hub_.ReportProgress(nullptr, kind, value);
}

void Manager::ReportBuffer(int32_t kind, int32_t value) {
  hub_.ReportBuffer(nullptr, kind, value);
}

bool Manager::QueryAbort(ProgressKind kind) {
  return hub_.QueryAbort(nullptr, kind);
}

IValueBag* Manager::CreateParams() {
  return MakeValueBag().detach();
}

void Manager::AddMessageSource(IMessageSource* source) {
  // The manager's own face carries the hub's flags already, and its
  // SetKindFiltered would come back into the hub.
  if (source == static_cast<IMessageSource*>(this))
    return;
  hub_.AddSource(source);
}

void Manager::RemoveMessageSource(IMessageSource* source) {
  hub_.RemoveSource(source);
}

void Manager::ReportMessage(IObject* sender, Operation op, Phase phase, int32_t code,
                            IValueBag* params) {
  hub_.ReportMessage(sender, op, phase, code, params);
}

void Manager::ReportProgress(IObject* sender, ProgressKind kind, int32_t value) {
  hub_.ReportProgress(sender, kind, value);
}

void Manager::ReportBuffer(IObject* sender, int32_t kind, int32_t value) {
  hub_.ReportBuffer(sender, kind, value);
}

bool Manager::QueryAbort(IObject* sender, ProgressKind kind) {
  return hub_.QueryAbort(sender, kind);
}

bool Manager::ClaimTeardown() {
  if (tearing_down_)
    return false;
  tearing_down_ = true;
  // The singleton may already be a newer manager: CreateManager replaces one whose count is zero
  // before its last Release gets this far. That newer one must stay.
  if (g_singleton == this)
    g_singleton = nullptr;
  return true;
}

void Manager::Destroy(Manager* manager) {
  bool free = false;
  {
    // One manager can come here twice. The first time it claims the teardown, and after torn_down_
    // is set the next zero frees it. Both actions follow the unlock, because a released object
    // that asked for CurrentManager would deadlock on this mutex.
    std::lock_guard lock(g_singleton_mutex);
    if (manager->torn_down_)
      free = true;
    else if (!manager->ClaimTeardown())
      return;  // ZELK_Cleanup got there first and tears it down.
  }
  if (free)
    delete manager;
  else
    TearDownHeld(manager);
}

bool CreateManager(int32_t id, void** out) {
  // Declared outside the locked block so that its release comes after the unlock. If the id is
  // refused and the other holders let go meanwhile, that release is the last one, and Destroy
  // takes the same mutex.
  Ref<Manager> existing;
  Manager* failed = nullptr;
  bool ok = false;
  {
    std::lock_guard lock(g_singleton_mutex);
    // One whose last reference is going away is no longer the singleton; its
    // own release still destroys it.
    if (g_singleton && g_singleton->AddRefUnlessDying())
      existing = adopt(g_singleton);
    else
      g_singleton = nullptr;
    if (existing) {
      ok = existing->QueryInterface(id, out);
    } else {
      // Construction happens under the lock, so two threads asking at once get the same manager.
      Manager* manager = new (std::nothrow) Manager();
      if (!manager) {
        if (out)
          *out = nullptr;
        return false;
      }
      g_singleton = manager;
      ok = manager->QueryInterface(id, out);
      if (ok) {
        // Cannot reach zero: the query's reference stays.
        manager->Release();
      } else {
        // Nobody else can have seen it yet.
        manager->ClaimTeardown();
        failed = manager;
      }
    }
  }
  // For a refused id the destructor runs the teardown itself, as torn_down_ is still false. The
  // construction reference was not released, so the count stays at 1 and objects letting go cannot
  // trigger a second destruction.
  delete failed;
  return ok;
}

void CleanupManager() {
  Manager* manager = nullptr;
  {
    std::lock_guard lock(g_singleton_mutex);
    manager = g_singleton;
    // A repeated cleanup finds no singleton and returns.
    if (!manager || !manager->ClaimTeardown())
      return;
  }
  Manager::TearDownHeld(manager);
}

Ref<Manager> CurrentManager() {
  std::lock_guard lock(g_singleton_mutex);
  if (!g_singleton || !g_singleton->AddRefUnlessDying())
    return nullptr;
  // The reference was added by the check above; adopt takes it over without counting again.
  return adopt(g_singleton);
}

}  // namespace zelk
