/*
 * Builds and frees the per-unit handle and turns the engine's tray, readiness, identification and
 * block read operations into calls on the handle's device. Open or OpenDefault makes a
 * DriverHandle, the caller owns it from then on and ends it with Close. In between, the tray,
 * readiness and read entries check handle and device, take the unit lock and keep it until the
 * device's answer has been used. Results go back through the return value and the caller's
 * records, while progress and failures also go to the handle's message source. The conversion
 * functions at the end keep no state.
 */
#include "engine/drivers/drv_cwtools.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/model_list.h"
#include "engine/drivers/device_factory.h"
#include "engine/drivers/helpers_mmccw.h"
#include "engine/messages/report.h"
#include "platform/clock.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/drv_cwtools";

constexpr std::string_view kDefaultModelName = "DEFAULTDRV";

// A single READ CD never moves more than this through the transfer buffer.
constexpr uint32_t kMaxReadBytes = 65535;

// Below this step WaitUntilReady tests once; callers pass short timeouts to
// mean "is it ready now".
constexpr float kMinReadyStepMs = 1000.0f;

// Tray reports: begin, done and failed codes of one direction.
struct TrayCodes {
  zelk::Operation operation;
  int32_t begin;
  int32_t done;
  int32_t failed;
};
constexpr TrayCodes kOpenTrayCodes{zelk::Operation::OpenTray, zelk::kMsgOpeningTray,
                                   zelk::kMsgTrayOpened, zelk::kMsgTrayNotOpened};
constexpr TrayCodes kCloseTrayCodes{zelk::Operation::CloseTray, zelk::kMsgClosingTray,
                                    zelk::kMsgTrayClosed, zelk::kMsgTrayNotClosed};

// Has no operation member, unlike TrayCodes: both directions are reported as Operation::LockTray
// and differ in their codes only.
struct LockCodes {
  int32_t begin;
  int32_t done;
  int32_t failed;
};
constexpr LockCodes kLockCodes{zelk::kMsgLockingTray, zelk::kMsgTrayLocked,
                               zelk::kMsgTrayNotLocked};
constexpr LockCodes kUnlockCodes{zelk::kMsgUnlockingTray, zelk::kMsgTrayUnlocked,
                                 zelk::kMsgTrayNotUnlocked};

// Inquiry fields have a fixed width and no terminator, so the destination needs length + 1 bytes:
// 9 for the 8-byte vendor.
void CopyField(char* destination, const uint8_t* source, size_t length) {
  std::memcpy(destination, source, length);
  destination[length] = '\0';
}

// Shared body of OpenTray and CloseTray, which differ only in the codes and in the device method
// passed as a member pointer. Begin is followed by exactly one of Done or Failed, and all of it
// runs under the unit lock. Without a device nothing is reported.
bool RunTray(DriverHandle* handle, const TrayCodes& codes, uint16_t (devlib::CdReader::*call)()) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  // A tray that opens or closes ends any write of the disc it held; the
  // medium change the unit reports next is news, not a failed write.
  handle->device->EndDiscWrite();
  zelk::Report(handle->messageSource, codes.operation, zelk::Phase::Begin, codes.begin);
  // The get() is needed because unique_ptr has no operator->* to apply a member pointer.
  if ((handle->device.get()->*call)() == devlib::kStatusOk) {
    zelk::Report(handle->messageSource, codes.operation, zelk::Phase::Done, codes.done);
    return true;
  }
  zelk::Report(handle->messageSource, codes.operation, zelk::Phase::Failed, codes.failed);
  return false;
}

// The count travels under its template name only.
void ReportLockCount(DriverHandle* handle, int32_t code, int32_t count) {
  zelk::IMessageSource* source = handle->messageSource;
  if (!source || source->IsMessageFiltered(code))
    return;
  // The bag's reference is released when this function returns. If no bag could be made the report
  // still goes out, just without the count.
  zelk::Ref<zelk::IValueBag> bag = zelk::adopt(source->CreateParams());
  if (bag)
    bag->SetValue("%_COUNT%", static_cast<zelk::BagValue>(static_cast<uint32_t>(count)),
                  zelk::kValueInt);
  source->ReportMessage(zelk::Operation::LockTray, zelk::Phase::Begin, code, bag.get());
}

}  // namespace

// The unique_ptr holds the handle until the last step has succeeded, so each early return also
// frees what was built so far. The descriptor and message source are still null in here, hence a
// failure shows only as the null result.
DriverHandle* Open(uint16_t hostAdapter, uint16_t target, zelk::IManager* manager,
                   zelk::IValueBag* settings) {
  if (!manager || !settings)
    return nullptr;
  int32_t driver = 0;
  {
    // The driver number selects the device class below. Without it there is nothing to create, so
    // a missing setting fails before anything is allocated.
    zelk::Ref<zelk::IString> name = zelk::adopt(manager->CreateString(kDriverNumberSetting));
    if (!name || !settings->GetInt(name.get(), &driver))
      return nullptr;
  }
  std::unique_ptr<DriverHandle> handle(new (std::nothrow) DriverHandle);
  if (!handle)
    return nullptr;
  handle->transport.reset(new (std::nothrow) zelk::AspiTransport(hostAdapter, target, 0, false));
  if (!handle->transport)
    return nullptr;
  // The handle takes its own reference, which keeps the manager alive for later reports whatever
  // the caller does with its pointer.
  handle->manager = zelk::share(manager);
  zelk::SetTraceManager(manager);
  handle->device = CreateDeviceForDriver(driver, hostAdapter, target, zelk::GetAspiManager());
  if (!handle->device || !handle->device->OpenDevice(hostAdapter, target))
    return nullptr;
  // Ownership passes to the caller here; Close must get the pointer back exactly once.
  return handle.release();
}

// Same ownership and cleanup as Open, but the device is always a plain ScsiDevice, so the unnamed
// settings argument may be null.
DriverHandle* OpenDefault(uint16_t hostAdapter, uint16_t target, zelk::IManager* manager,
                          zelk::IValueBag*) {
  if (!manager)
    return nullptr;
  std::unique_ptr<DriverHandle> handle(new (std::nothrow) DriverHandle);
  if (!handle)
    return nullptr;
  handle->transport.reset(new (std::nothrow) zelk::AspiTransport(hostAdapter, target, 0, false));
  handle->manager = zelk::share(manager);
  handle->device.reset(new (std::nothrow) devlib::ScsiDevice(zelk::GetAspiManager()));
  // Both allocations are tested here, and the short circuit keeps OpenDevice from being called on
  // a null device.
  if (!handle->transport || !handle->device || !handle->device->OpenDevice(hostAdapter, target))
    return nullptr;
  return handle.release();
}

void Close(DriverHandle* handle) {
  delete handle;
}

// Fills only the four fields assigned below. canLoadTray in the same record belongs to
// GetCapabilityFlag, so a caller that wants the whole record has to call both.
bool GetWriterCaps(DriverHandle* handle, WriterCapsRecord* caps) {
  if (!handle || !handle->device || !caps)
    return false;
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  caps->writeSpeeds = device.GetWriteSpeeds();
  caps->maxReadSpeed = static_cast<uint32_t>(device.GetMaxReadSpeed());
  caps->reservedFlag = 0;
  caps->daoSupported = device.SupportsDAO() ? 1 : 0;
  return true;
}

bool GetCapabilityFlag(DriverHandle* handle, WriterCapsRecord* caps) {
  if (!handle || !handle->device || !caps)
    return false;
  auto lock = LockUnit(handle);
  caps->canLoadTray = handle->device->CanLoadTray() ? 1 : 0;
  return true;
}

// Nothing is written to the record unless the inquiry succeeded, so on false the caller's contents
// are unchanged.
bool GetDeviceInfo(DriverHandle* handle, DeviceInfoRecord* info) {
  if (!handle || !handle->device || !info)
    return false;
  uint8_t inquiry[kInquiryBytes];
  if (!Inquiry(handle, inquiry)) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  info->deviceType = inquiry[0];
  // Standard inquiry layout: vendor in bytes 8 to 15, product in 16 to 31, revision in 32 to 35.
  // vendorProduct takes the first two as one run of 24 bytes, which keeps the padding between
  // them.
  CopyField(info->vendor, inquiry + 8, 8);
  CopyField(info->product, inquiry + 16, 16);
  CopyField(info->revision, inquiry + 32, 4);
  CopyField(info->vendorProduct, inquiry + 8, 24);
  info->hostAdapter = static_cast<uint8_t>(handle->device->GetHostAdapter());
  info->target = static_cast<uint8_t>(handle->device->GetTarget());
  info->lun = static_cast<uint8_t>(handle->transport ? handle->transport->GetLun() : 0);

  // The descriptor is null until the engine has set it after Open; the label then starts directly
  // with the model name.
  std::string label(handle->descriptor ? DescriptorShortName(*handle->descriptor) : "");
  label += DriverModelName(handle->device->GetDriverId());
  // resize both pads and cuts: a short label is filled with spaces and a long one loses its tail,
  // so the copy below is always kDriverNameSize - 1 bytes and leaves room for the terminator.
  label.resize(kDriverNameSize - 1, ' ');
  std::memcpy(info->driverLabel, label.data(), label.size());
  info->driverLabel[kDriverNameSize - 1] = '\0';

  info->inquiryVersion = inquiry[2];
  info->inquiryFlags = inquiry[1];
  return true;
}

bool SetTrackAtOnceAtOnce(DriverHandle*, zelk::ISession*, const zelk::WriteSettings*) {
  return true;
}

int32_t NextWritableAddress(DriverHandle* handle, int32_t trackType, int32_t trackNumber) {
  if (!handle || !handle->device)
    return -1;
  auto lock = LockUnit(handle);
  // Track type 3, for instance, is asked for as kind 4 with mode 15, and type 1 as kind 0 with
  // mode 1.
  const int32_t address = handle->device->FirstWriteAdress(
      static_cast<uint8_t>(TrackTypeToCwTrackKind(handle, trackType)),
      static_cast<uint8_t>(TrackTypeToCwMode(handle, trackType)), 0,
      static_cast<uint8_t>(trackNumber));
  // Writing at -1 would put the track where nothing may go; the caller fails
  // the track instead.
  if (address == -1) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
  }
  return address;
}

// Splits the timeout into quarters and tests between the pauses. With 8000 the step is 2000 ms,
// and the unit is tested at the start, after 2 s and after 4 s. With 3000 the step is 750 ms,
// below the minimum, so a unit that is not ready fails at once. The unit lock is held through the
// sleeps, so other threads' commands wait as well.
bool WaitUntilReady(DriverHandle* handle, uint32_t timeoutMs) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  const float step = static_cast<float>(timeoutMs) * 0.25f;
  if (device.TestUnitReady() == devlib::kStatusOk)
    return true;
  if (step < kMinReadyStepMs)
    return false;
  const auto stepMs = static_cast<uint32_t>(step);
  if (device.TestUnitReady() == devlib::kStatusOk)
    return true;
  for (int test = 0; test < 2; ++test) {
    platform::SleepMs(stepMs);
    if (device.TestUnitReady() == devlib::kStatusOk)
      return true;
  }
  platform::SleepMs(stepMs);
  return false;
}

bool OpenTray(DriverHandle* handle) {
  return RunTray(handle, kOpenTrayCodes, &devlib::CdReader::Eject);
}

bool CloseTray(DriverHandle* handle) {
  return RunTray(handle, kCloseTrayCodes, &devlib::CdReader::Load);
}

// Locks nest: the medium is released only when the count is back at 0. Lock, lock, unlock gives
// counts 1, 2, 1, and the last call reports with the unlock codes while the device is still told
// to keep the medium in.
bool LockTray(DriverHandle* handle, uint8_t lock) {
  if (!handle || !handle->device)
    return false;
  auto unitLock = LockUnit(handle);
  if (lock)
    ++handle->lockCount;
  else
    handle->lockCount = std::max(handle->lockCount - 1, 0);
  // The write process gives the tray back when it ends, however it ended:
  // from now on a changed disc is news to be taken in, not a failed write.
  if (!lock)
    handle->device->EndDiscWrite();
  const LockCodes& codes = lock ? kLockCodes : kUnlockCodes;
  ReportLockCount(handle, codes.begin, handle->lockCount);
  if (handle->device->AllowMediumRemoval(handle->lockCount == 0)) {
    zelk::Report(handle->messageSource, zelk::Operation::LockTray, zelk::Phase::Done, codes.done);
    return true;
  }
  zelk::Report(handle->messageSource, zelk::Operation::LockTray, zelk::Phase::Failed, codes.failed);
  return false;
}

// Reads at most one transfer's worth, so true does not mean that all requested sectors came; the
// caller has to go on from bytesRead. A null destination only asks for the sector size: no command
// is sent and bytesRead is not touched.
bool ReadBlocks(DriverHandle* handle, void* destination, uint32_t maxBytes,
                const ReadBlocksRequest* request, uint32_t* bytesRead, uint32_t* bytesPerSector) {
  if (!handle || !handle->device || !request)
    return false;
  const uint32_t sectorBytes = ReadCdBytesPerSector(*request);
  if (bytesPerSector)
    *bytesPerSector = sectorBytes;
  if (!destination)
    return true;
  if (bytesRead)
    *bytesRead = 0;
  // Also guards the division below; an unknown sector type without C2 fields ends here.
  if (sectorBytes == 0)
    return false;
  // The smallest of the caller's room, the request and the transfer limit, computed in 64 bits so
  // that a large count cannot wrap. For 40 audio sectors and ample room: 40 * 2352 = 94080 is cut
  // to 65535.
  const uint64_t wanted = std::min<uint64_t>(
      {maxBytes, static_cast<uint64_t>(request->count) * sectorBytes, kMaxReadBytes});
  // Rounds down to whole sectors: 65535 / 2352 gives 27, thus 63504 bytes. The 65535 limit also
  // makes the quotient fit 16 bits.
  const auto sectors = static_cast<uint16_t>(wanted / sectorBytes);

  // Held until the copy is done, since the next command on this unit would overwrite the transfer
  // buffer.
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  const uint16_t status =
      request->sectorType == kSectorCdda
          ? device.ReadCDDA(request->lba, sectors, 0)
          : device.ReadSectors(request->lba, sectors, static_cast<uint16_t>(sectorBytes));
  if (status != devlib::kStatusOk) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  const uint32_t bytes = uint32_t{sectors} * sectorBytes;
  std::memcpy(destination, device.TransferBuffer(), bytes);
  if (bytesRead)
    *bytesRead = bytes;
  return true;
}

// Borrowed from the device and valid only as long as it lives. No lock is taken here, so a caller
// working on the buffer has to hold LockUnit itself.
uint8_t* GetDataBuffer(DriverHandle* handle) {
  return handle && handle->device ? handle->device->TransferBuffer() : nullptr;
}

void ResetDevice(DriverHandle*) {}

// Linear search in which the first model with that number wins.
std::string_view DriverModelName(int driver) {
  if (driver == -1)
    return {};
  for (const devlib::ModelEntry& model : devlib::Models()) {
    if (model.driver == driver)
      return model.name;
  }
  return kDefaultModelName;
}

// Has to accept the same track types as TrackTypeToCwMode, because NextWritableAddress passes both
// results in one call.
int32_t TrackTypeToCwTrackKind(DriverHandle*, int32_t trackType) {
  switch (trackType) {
    case 1:
    case 2:
      return 0;
    case 3:
      return 4;
    default:
      return -1;
  }
}

int32_t TrackTypeToCwMode(DriverHandle*, int32_t trackType) {
  switch (trackType) {
    case 1:
      return 1;
    case 2:
      return 2;
    case 3:
      return 15;
    default:
      return -1;
  }
}

uint32_t ReadCdBytesPerSector(const ReadBlocksRequest& request) {
  // Per sector type: the user data size and what each further field adds.
  struct FieldSizes {
    uint32_t userData, header, edcEcc, subheader, sync;
  };
  // Indexed by sector type counted from kSectorMode1, so the rows must keep the order of those
  // constants. Each row adds up to a raw sector of 2352 bytes, as in 2048 + 4 + 280 + 8 + 12 for
  // mode 2 form 1.
  static constexpr FieldSizes kSizes[] = {
      {2048, 4, 288, 0, 12},  // mode 1
      {2336, 4, 0, 0, 12},    // mode 2 formless
      {2048, 4, 280, 8, 12},  // mode 2 form 1
      {2328, 4, 0, 8, 12},    // mode 2 form 2
  };
  const uint32_t fields = request.fieldFlags;
  uint32_t bytes = 0;
  // Audio has no separate fields: its size is 2352 whatever main channel flags are set.
  if (request.sectorType == kSectorCdda) {
    bytes = 2352;
  } else if (request.sectorType >= kSectorMode1 && request.sectorType <= kSectorMode2Form2) {
    const FieldSizes& sizes = kSizes[request.sectorType - kSectorMode1];
    if (fields & kFieldUserData)
      bytes += sizes.userData;
    if (fields & kFieldHeader)
      bytes += sizes.header;
    if (fields & kFieldEdcEcc)
      bytes += sizes.edcEcc;
    if (fields & kFieldSubheader)
      bytes += sizes.subheader;
    if (fields & kFieldSync)
      bytes += sizes.sync;
  }
  // C2 data comes on top of every sector type: audio with kFieldC2 takes 2352 + 294 = 2646 bytes.
  if (fields & kFieldC2)
    bytes += 294;
  if (fields & kFieldC2AndBlockError)
    bytes += 296;
  return bytes;
}

}  // namespace drivers
