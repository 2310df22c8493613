#include "engine/recorder/drive.h"

#include <new>

namespace zelk {
namespace {

// The count a drive carries while it is being destroyed: reports made by the
// driver's reset and close reach the hub, which asks the sender for its
// recorder face and lets go of it again; that pair must not find the count at
// zero a second time.
constexpr int32_t kDestroyingCount = 1 << 30;

}  // namespace

Drive::Drive(IManager* manager, IMessageHub* hub, const drivers::DriverDescriptor& descriptor,
             drivers::DriverHandle* handle)
    : descriptor_(descriptor), handle_(handle), manager_(share(manager)), hub_(share(hub)) {
  handle_->descriptor = &descriptor_;
  handle_->messageSource = source();
}

Ref<Drive> MakeDrive(IManager* manager, IMessageHub* hub,
                     const drivers::DriverDescriptor& descriptor, drivers::DriverHandle* handle) {
  if (!handle)
    return nullptr;
  Drive* drive = new (std::nothrow) Drive(manager, hub, descriptor, handle);
  if (!drive && descriptor.Close)
    descriptor.Close(handle);
  return adopt(drive);
}

// A drive that leaves while still registered with the hub must not stay in
// its list of sources; the reset comes before the close, as the unit is
// given back in a known state. Its last error goes last, after whatever the
// reset and close reported: the hub keys it by the recorder's address, which
// a drive of a later scan may well be given.
Drive::~Drive() {
  if (hub_)
    hub_->RemoveMessageSource(source());
  if (descriptor_.ResetDevice)
    descriptor_.ResetDevice(handle_);
  if (descriptor_.Close)
    descriptor_.Close(handle_);
  cachedBuffer_.reset();
  if (manager_)
    manager_->ClearLastError(recorder());
  hub_.reset();
  manager_.reset();
}

int32_t Drive::AddRef() {
  return refs_.fetch_add(1, std::memory_order_relaxed);
}

int32_t Drive::Release() {
  const int32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left > 0)
    return left;
  refs_.store(kDestroyingCount, std::memory_order_relaxed);
  delete this;
  return 0;
}

bool Drive::QueryInterface(int32_t id, void** out) {
  if (!out)
    return false;
  switch (id) {
    case kIdMain:
    case kIdRecorder:
    case kIdRecorder2:
      *out = recorder();
      break;
    case kIdDevice:
    case kIdDevice2:
      *out = device();
      break;
    case kIdMessageSource:
      *out = source();
      break;
    default:
      *out = nullptr;
      return false;
  }
  AddRef();
  return true;
}

// Each slot below calls one entry of the unit's descriptor; a descriptor
// without that entry (the identity-only one) makes the slot fail.

bool Drive::GetDeviceInfo(drivers::DeviceInfoRecord* info) {
  return descriptor_.GetDeviceInfo && descriptor_.GetDeviceInfo(handle_, info);
}

bool Drive::GetCapabilityFlag(drivers::WriterCapsRecord* caps) {
  return descriptor_.GetCapabilityFlag && descriptor_.GetCapabilityFlag(handle_, caps);
}

bool Drive::OpenTray() {
  return descriptor_.OpenTray && descriptor_.OpenTray(handle_);
}

bool Drive::CloseTray() {
  return descriptor_.CloseTray && descriptor_.CloseTray(handle_);
}

bool Drive::LockTray(bool lock) {
  return descriptor_.LockTray && descriptor_.LockTray(handle_, lock ? 1 : 0);
}

void Drive::ResetDevice() {
  if (descriptor_.ResetDevice)
    descriptor_.ResetDevice(handle_);
}

bool Drive::GetWriterCaps(drivers::WriterCapsRecord* caps) {
  return descriptor_.GetWriterCaps && descriptor_.GetWriterCaps(handle_, caps);
}

IModePage* Drive::ModeSense(int32_t page, int32_t subpage) {
  return descriptor_.ModeSense ? descriptor_.ModeSense(handle_, page, subpage) : nullptr;
}

bool Drive::ModeSelect(IModePage* page) {
  return descriptor_.ModeSelect && descriptor_.ModeSelect(handle_, page);
}

IDiscContents* Drive::ReadDiscContents() {
  return descriptor_.ReadDiscContents ? descriptor_.ReadDiscContents(handle_) : nullptr;
}

bool Drive::ReadBlocks(void* destination, uint32_t maxBytes,
                       const drivers::ReadBlocksRequest* request, uint32_t* bytesRead,
                       uint32_t* bytesPerSector) {
  return descriptor_.ReadBlocks &&
         descriptor_.ReadBlocks(handle_, destination, maxBytes, request, bytesRead, bytesPerSector);
}

}  // namespace zelk
