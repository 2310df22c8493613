#include "engine/devlib/aspi_transport.h"

#include <strings.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "engine/devlib/devlib_files.h"
#include "engine/devlib/drv_trace.h"
#include "platform/clock.h"
#include "platform/dynamic_library.h"
#include "platform/event.h"

namespace zelk {

namespace {

constexpr const char* kLayerVariable = "ZELK_ASPI_LAYER";
constexpr const char* kSgLayerFile = "libzelk_aspi_sg.so";
constexpr const char* kEmuLayerFile = "libzelk_aspi_emu.so";

// A layer that answers "busy" gets a short pause before each resend and is
// given up on after this many; the caller then sees the busy status.
constexpr uint32_t kBusyResends = 200;
constexpr uint32_t kBusyPauseMs = 1;
// The completion event is checked in real slices of this length so that the
// limit itself is measured on the injectable clock.
constexpr uint32_t kWaitSliceMs = 2;
// How long an aborted block may take to come back from the layer, and how
// often it is looked at meanwhile. A layer finishes a running command within
// its own time-out, which stays below the synchronous limit.
constexpr uint32_t kAbortDrainMs = kAspiSyncWaitMs;
constexpr uint32_t kDrainPollMs = 2;

constexpr uint16_t kNoDeviceType = 0xFFFF;

struct LayerState {
  std::mutex mutex;  // loading, unloading and installing
  platform::DynamicLibrary library;
  std::atomic<GetASPI32SupportInfoFn> getSupportInfo{nullptr};
  std::atomic<SendASPI32CommandFn> sendCommand{nullptr};
  std::atomic<GetASPI32LayerDescriptionFn> getLayerDescription{nullptr};
  std::atomic<GetASPI32BusyReasonFn> getBusyReason{nullptr};
  std::atomic<uint32_t> lastStatus{0};
  std::atomic<uint16_t> hostAdapterCount{0};
  std::mutex textMutex;
  std::string errorText;  // the process-wide aspiErrorText
};

LayerState& Layer() {
  // Never destroyed: device objects may outlive static destruction order.
  static LayerState* const state = new LayerState;
  return *state;
}

void SetProcessText(std::string text) {
  LayerState& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.textMutex);
  layer.errorText = std::move(text);
}

std::string ProcessText() {
  LayerState& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.textMutex);
  return layer.errorText;
}

// What a message box told the user goes to the trace as a debug text: a
// library on this system never blocks a thread on a dialog.
void Notice(const std::string& text) {
  DrvTraceText(text);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Layers publish a request block's status last, after its sense bytes.
uint8_t LoadStatus(uint8_t& status) {
  return std::atomic_ref<uint8_t>(status).load(std::memory_order_acquire);
}
void StoreStatus(uint8_t& status, uint8_t value) {
  std::atomic_ref<uint8_t>(status).store(value, std::memory_order_release);
}

uint32_t Send(SendASPI32CommandFn send, void* srb) {
  uint32_t status = send(srb);
  for (uint32_t resend = 0; status == SS_ASPI_IS_BUSY && resend < kBusyResends; ++resend) {
    platform::SleepMs(kBusyPauseMs);
    status = send(srb);
  }
  Layer().lastStatus = status;
  return status;
}

int CdbLength(int lengthIndex) {
  static constexpr int kLengths[] = {6, 10, 12};
  if (lengthIndex < 0 || lengthIndex > 2)
    return 0;
  return kLengths[lengthIndex];
}

// A command the layer aborted because it outlived its time-out, rather than
// one a caller aborted.
bool TimedOut(uint8_t status, uint8_t hostAdapterStatus) {
  return status == SS_ABORTED && hostAdapterStatus == HASTAT_COMMAND_TIMEOUT;
}

std::string FailureText(uint8_t status, uint8_t hostAdapterStatus, uint16_t hostAdapter,
                        const uint32_t* length) {
  switch (status) {
    case SS_PENDING:
      return "SCSI I/O: Timeout\n";
    case SS_ABORTED:
      if (hostAdapterStatus == HASTAT_COMMAND_TIMEOUT)
        return "SCSI I/O: Timeout\n";
      return "SCSI I/O: Aborted Command\n";
    case SS_INVALID_HA:
      return Format("SCSI I/O: Invalid HostAdapter (%d)\n", hostAdapter);
    case SS_INVALID_SRB:
      return "SCSI I/O: Invalid SRB\n";
    case SS_ASPI_IS_BUSY:
      return "SCSI I/O: Aspi is busy\n";
    case SS_BUFFER_TO_BIG:
      if (length)
        return Format("SCSI I/O: Buffer to big (%li)\n", static_cast<long>(*length));
      return "SCSI I/O: Buffer to big\n";
    default:
      return "SCSI I/O: Error\n";
  }
}

// A layer that refuses a request as busy, or times a command out, may say
// why (another program holds the unit; what ended the command); empty when
// it does not.
std::string LayerReason(uint16_t hostAdapter, uint16_t target) {
  const GetASPI32BusyReasonFn reason = Layer().getBusyReason;
  if (!reason)
    return {};
  const auto ha = static_cast<uint8_t>(hostAdapter);
  const auto id = static_cast<uint8_t>(target);
  std::vector<char> text(reason(ha, id, nullptr, 0) + 1u);
  if (text.size() == 1 || reason(ha, id, text.data(), static_cast<uint32_t>(text.size())) == 0)
    return {};
  return std::string(text.data(), strnlen(text.data(), text.size()));
}

// Why the layer refused a command that never reached the unit, or gave up on
// one that outlived its time-out, so that sense data need not stand in for a
// reason; empty for a command the unit itself failed.
std::string RefusalReason(uint8_t status, uint8_t hostAdapterStatus, uint16_t hostAdapter,
                          uint16_t target) {
  if (status == SS_ASPI_IS_BUSY || TimedOut(status, hostAdapterStatus))
    return LayerReason(hostAdapter, target);
  if (status == SS_NO_DEVICE)
    return Format(
        "the recorder at host adapter %d, target %d no longer answers "
        "(disconnected or switched off)",
        hostAdapter, target);
  return {};
}

void FillExecBlock(SRB_ExecSCSICmd& block, uint16_t hostAdapter, uint16_t target, uint16_t lun,
                   uint8_t flags, uint32_t length, uint8_t* buffer, const uint8_t* cdb,
                   int cdbLength) {
  block = SRB_ExecSCSICmd{};
  block.command = SC_EXEC_SCSI_CMD;
  block.hostAdapter = static_cast<uint8_t>(hostAdapter);
  block.flags = flags;
  block.target = static_cast<uint8_t>(target);
  block.lun = static_cast<uint8_t>(lun);
  block.bufferLength = length;
  block.buffer = buffer;
  block.senseLength = kAspiSenseLength;
  block.cdbLength = static_cast<uint8_t>(cdbLength);
  std::memcpy(block.cdb, cdb, static_cast<size_t>(cdbLength));
}

// Waits until the block leaves "pending", polling on the injectable clock.
bool WaitUntilSettled(SRB_ExecSCSICmd& block, uint32_t limitMs) {
  const uint64_t deadline = platform::NowMs() + limitMs;
  while (LoadStatus(block.status) == SS_PENDING) {
    if (platform::NowMs() >= deadline)
      return false;
    platform::SleepMs(kDrainPollMs);
  }
  return true;
}

// A block the layer never gave back may still be written by it: it is kept,
// reachable, until the process ends rather than freed under the layer.
template <class Block>
void Abandon(std::unique_ptr<Block> block) {
  static std::mutex mutex;
  static auto* const kept = new std::vector<std::shared_ptr<Block>>;
  std::lock_guard<std::mutex> lock(mutex);
  kept->push_back(std::move(block));
}

std::string LayerPath() {
  const char* choice = std::getenv(kLayerVariable);
  const std::string folder = platform::ModuleDirectory(reinterpret_cast<const void*>(&Layer));
  if (choice == nullptr || *choice == '\0')
    return folder + "/" + kSgLayerFile;
  if (std::strcmp(choice, "emu") == 0)
    return folder + "/" + kEmuLayerFile;
  return choice;  // DynamicLibrary refuses anything but an absolute path
}

}  // namespace

// The completion event of synchronous commands and the execute block they
// share; one per unit, used under the unit's lock.
struct AspiTransport::Unit {
  struct Completion : AspiCompletion {
    platform::Event event{platform::Event::Mode::kAutoReset};
  };

  std::mutex mutex;
  Completion completion;
  std::unique_ptr<SRB_ExecSCSICmd> block;

  Unit() {
    completion.notify = [](AspiCompletion* self) { static_cast<Completion*>(self)->event.Set(); };
  }

  static std::shared_ptr<Unit> For(uint16_t hostAdapter, uint16_t target, uint16_t lun) {
    static std::mutex registryMutex;
    static std::map<uint64_t, std::weak_ptr<Unit>> registry;
    const uint64_t key = (uint64_t{hostAdapter} << 32) | (uint64_t{target} << 16) | lun;
    std::lock_guard<std::mutex> lock(registryMutex);
    std::weak_ptr<Unit>& entry = registry[key];
    std::shared_ptr<Unit> unit = entry.lock();
    if (!unit) {
      unit = std::make_shared<Unit>();
      entry = unit;
    }
    return unit;
  }
};

struct AspiTransport::Pending {
  SRB_ExecSCSICmd block{};
};

bool LoadAspiLibrary(bool /*preferC2*/) {
  LayerState& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  if (layer.getSupportInfo && layer.sendCommand)
    return true;
  if (!layer.library.loaded()) {
    const std::string path = LayerPath();
    if (!layer.library.Load(path)) {
      Notice("ASPI layer " + path + " not loaded: " + layer.library.error());
      return false;
    }
  }
  layer.getSupportInfo = layer.library.Get<GetASPI32SupportInfoFn>("GetASPI32SupportInfo");
  layer.sendCommand = layer.library.Get<SendASPI32CommandFn>("SendASPI32Command");
  layer.getLayerDescription =
      layer.library.Get<GetASPI32LayerDescriptionFn>("GetASPI32LayerDescription");
  layer.getBusyReason = layer.library.Get<GetASPI32BusyReasonFn>("GetASPI32BusyReason");
  return layer.getSupportInfo && layer.sendCommand;
}

void UnloadAspiLibrary() {
  LayerState& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  layer.getSupportInfo = nullptr;
  layer.sendCommand = nullptr;
  layer.getLayerDescription = nullptr;
  layer.getBusyReason = nullptr;
  layer.library.Unload();
}

void InstallAspiEntryPoints(const AspiEntryPoints& entries) {
  LayerState& layer = Layer();
  std::lock_guard<std::mutex> lock(layer.mutex);
  layer.library.Unload();
  layer.getSupportInfo = entries.getSupportInfo;
  layer.sendCommand = entries.sendCommand;
  layer.getLayerDescription = entries.getLayerDescription;
  layer.getBusyReason = entries.getBusyReason;
}

bool CheckAspiSupport() {
  LayerState& layer = Layer();
  const GetASPI32SupportInfoFn getSupportInfo = layer.getSupportInfo;
  if (!getSupportInfo) {
    SetProcessText("WNASPI32.DLL not found");
    Notice("WNASPI32.DLL not found");
    layer.lastStatus = SS_NO_ASPI;
    return false;
  }
  const uint32_t info = getSupportInfo();
  const uint8_t status = static_cast<uint8_t>(info >> 8);
  const uint8_t count = static_cast<uint8_t>(info);
  layer.lastStatus = status;
  switch (status) {
    case SS_COMP:
      layer.hostAdapterCount = count;
      SetProcessText({});
      return true;
    case SS_OLD_MANAGER:
      SetProcessText("An ASPI manager whoich does not Support Windows is Installed\n");
      Notice("An ASPI manager whoich does not Support Windows is Installed\n");
      layer.hostAdapterCount = count;
      return true;
    case SS_ILLEGAL_MODE:
      SetProcessText("ASPI for Windows does not support this mode!\n");
      return false;
    case SS_NO_ASPI:
      SetProcessText("No ASPI managers were found!\n");
      return false;
    default:
      SetProcessText("Aspi for Windows not Installed\n");
      return false;
  }
}

std::string GetAspiLayerDescription() {
  const GetASPI32LayerDescriptionFn describe = Layer().getLayerDescription;
  if (!describe)
    return {};
  const char* text = describe();
  return text ? text : "";
}

uint32_t GetAspiLastStatus() {
  return Layer().lastStatus;
}

AspiManager::~AspiManager() {
  UnloadAspiLibrary();
}

bool AspiManager::Init(bool preferC2) {
  const AspiTransport probe(0, 0, 0, preferC2);
  if (!CheckAspiSupport()) {
    errorText_ = ProcessText();
    return false;
  }
  hostAdapterCount_ = probe.GetAspiHostAdapterCount();
  if (hostAdapterCount_ == 0) {
    errorText_ = "No Host Adapter found";
    const std::string why = GetAspiLayerDescription();
    if (!why.empty())
      Notice(why);
    return false;
  }
  return true;
}

uint16_t AspiManager::GetHostAdapterCount() const {
  return hostAdapterCount_;
}

std::string AspiManager::GetErrorText() const {
  return errorText_;
}

AspiManager& GetAspiManager() {
  static AspiManager manager;
  return manager;
}

AspiTransport::AspiTransport(uint16_t hostAdapter, uint16_t target, uint16_t lun, bool preferC2)
    : hostAdapter_(hostAdapter),
      target_(target),
      lun_(lun),
      unit_(Unit::For(hostAdapter, target, lun)) {
  LayerState& layer = Layer();
  layer.lastStatus = 0;
  layer.hostAdapterCount = 0;
  SetProcessText({});
  if (!layer.getSupportInfo || !layer.sendCommand)
    LoadAspiLibrary(preferC2);
}

AspiTransport::~AspiTransport() {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  DrainPendingLocked();
}

void AspiTransport::SetErrorLocked(std::string text, std::string refusalReason) {
  SetProcessText(text);
  errorText_ = std::move(text);
  refusalReason_ = std::move(refusalReason);
}

bool AspiTransport::DrainPendingLocked() {
  if (!pending_)
    return true;
  SRB_ExecSCSICmd& block = pending_->block;
  if (LoadStatus(block.status) == SS_PENDING) {
    AbortSrb(&block);
    if (!WaitUntilSettled(block, kAbortDrainMs)) {
      Abandon(std::move(pending_));
      return false;
    }
  }
  pending_.reset();
  return true;
}

std::optional<std::string> AspiTransport::HostAdapterInquiry(uint16_t& maxTargets) {
  const SendASPI32CommandFn send = Layer().sendCommand;
  if (!send)
    return std::nullopt;
  SRB_HAInquiry block{};
  block.command = SC_HA_INQUIRY;
  block.hostAdapter = static_cast<uint8_t>(hostAdapter_);
  if (Send(send, &block) != SS_COMP)
    return std::nullopt;
  const std::string identifier(block.adapterId, strnlen(block.adapterId, kAspiAdapterIdLength));

  maxTargets = block.adapterUnique[3];
  if (maxTargets == 0) {
    maxTargets = 2;
    // Adapters that do not say how many targets they have: a plain ATAPI
    // channel has two, anything else is looked at up to target 7.
    const bool twoTargets =
        strcasecmp(identifier.c_str(), "atapi") == 0 || identifier.starts_with("ESDI");
    if (!twoTargets) {
      for (uint16_t target = 2; target <= 7; ++target) {
        AspiTransport probe(hostAdapter_, target, 0);
        if (static_cast<int16_t>(probe.GetDeviceType()) > 0)
          maxTargets = 8;
      }
    }
  }
  if (identifier.starts_with("epst"))
    devlib::SetLargeTransfers(true);
  return identifier;
}

uint16_t AspiTransport::GetDeviceType() {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  const SendASPI32CommandFn send = Layer().sendCommand;
  SRB_GDEVBlock block{};
  block.command = SC_GET_DEV_TYPE;
  block.hostAdapter = static_cast<uint8_t>(hostAdapter_);
  block.target = static_cast<uint8_t>(target_);
  block.lun = static_cast<uint8_t>(lun_);
  if (!send || Send(send, &block) != SS_COMP) {
    SetErrorLocked(Format("No Device at %i\n", target_));
    return kNoDeviceType;
  }
  SetErrorLocked({});
  return block.deviceType;
}

bool AspiTransport::ExecSrbSync(int lengthIndex, uint8_t direction, uint32_t length,
                                uint8_t* buffer, const uint8_t* cdb) {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  const int cdbLength = CdbLength(lengthIndex);
  if (cdbLength == 0) {
    SetErrorLocked(Format("SCSI I/O: Wrong GroupCode (%d)\n", lengthIndex));
    return false;
  }
  // The caller's buffer is about to be handed out again.
  if (!DrainPendingLocked()) {
    SetErrorLocked("Command pending...");
    return false;
  }
  const SendASPI32CommandFn send = Layer().sendCommand;
  if (!send)
    return false;

  if (!unit_->block)
    unit_->block = std::make_unique<SRB_ExecSCSICmd>();
  SRB_ExecSCSICmd& block = *unit_->block;
  FillExecBlock(block, hostAdapter_, target_, lun_, direction | SRB_EVENT_NOTIFY, length, buffer,
                cdb, cdbLength);
  block.completion = &unit_->completion;
  platform::Event& event = unit_->completion.event;
  event.Reset();

  uint8_t status = static_cast<uint8_t>(Send(send, &block));
  bool settled = true;
  if (status == SS_PENDING) {
    const uint64_t deadline = platform::NowMs() + kAspiSyncWaitMs;
    bool notified = false;
    while (!notified && platform::NowMs() < deadline)
      notified = event.Wait(kWaitSliceMs);
    if (!notified)
      Notice("SCSI TIMEOUT OCCURED");
    event.Reset();
    status = LoadStatus(block.status);
    if (status == SS_PENDING) {
      AbortSrb(&block);
      settled = WaitUntilSettled(block, kAbortDrainMs);
    }
  }
  if (settled) {
    std::memcpy(sense_, block.sense, kAspiSenseLength);
  } else {
    // Still in the layer's hands: a fresh block serves the next command.
    Abandon(std::move(unit_->block));
  }
  if (status == SS_COMP) {
    SetErrorLocked({});
    return true;
  }
  const uint8_t hostAdapterStatus = settled ? block.hostAdapterStatus : 0;
  std::string text = FailureText(status, hostAdapterStatus, hostAdapter_, &length);
  // The busy and time-out texts are followed by the layer's reason on a line
  // of its own; every reason is also kept apart for the one who reports the
  // failure.
  std::string reason = RefusalReason(status, hostAdapterStatus, hostAdapter_, target_);
  if (!reason.empty() && (status == SS_ASPI_IS_BUSY || TimedOut(status, hostAdapterStatus)))
    text += reason + "\n";
  SetErrorLocked(std::move(text), std::move(reason));
  return false;
}

bool AspiTransport::StartSrbAsync(int lengthIndex, uint8_t direction, uint32_t length,
                                  uint8_t* buffer, const uint8_t* cdb) {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  const int cdbLength = CdbLength(lengthIndex);
  if (cdbLength == 0) {
    SetErrorLocked(Format("SCSI I/O: Wrong GroupCode (%d)\n", lengthIndex));
    return false;
  }
  if (pending_) {
    SetErrorLocked("Command pending...");
    if (!DrainPendingLocked())
      return false;
  }
  const SendASPI32CommandFn send = Layer().sendCommand;
  if (!send)
    return false;

  auto pending = std::make_unique<Pending>();
  FillExecBlock(pending->block, hostAdapter_, target_, lun_, direction, length, buffer, cdb,
                cdbLength);
  const uint32_t status = Send(send, &pending->block);
  // A layer that refuses the block at once is done with it; its answer
  // becomes the block's status so the poll sees it.
  if (status != SS_PENDING && LoadStatus(pending->block.status) == SS_PENDING)
    StoreStatus(pending->block.status, static_cast<uint8_t>(status));
  pending_ = std::move(pending);
  return true;
}

int16_t AspiTransport::PollSrbAsync() {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  if (!pending_)
    return 0;
  SRB_ExecSCSICmd& block = pending_->block;
  const uint8_t status = LoadStatus(block.status);
  if (status == SS_PENDING)
    return 1;
  std::memcpy(sense_, block.sense, kAspiSenseLength);
  const uint8_t hostAdapterStatus = block.hostAdapterStatus;
  pending_.reset();
  if (status == SS_COMP) {
    SetErrorLocked({});
    return 0;
  }
  std::string text = FailureText(status, hostAdapterStatus, hostAdapter_, nullptr);
  // As for a synchronous command.
  std::string reason = RefusalReason(status, hostAdapterStatus, hostAdapter_, target_);
  if (!reason.empty() && (status == SS_ASPI_IS_BUSY || TimedOut(status, hostAdapterStatus)))
    text += reason + "\n";
  SetErrorLocked(std::move(text), std::move(reason));
  return -1;
}

bool AspiTransport::FinishPending() {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  return DrainPendingLocked();
}

uint32_t AspiTransport::AbortSrb(void* srb) {
  const SendASPI32CommandFn send = Layer().sendCommand;
  if (!send)
    return SS_ERR;
  SRB_Abort block{};
  block.command = SC_ABORT_SRB;
  block.hostAdapter = static_cast<uint8_t>(hostAdapter_);
  block.toAbort = srb;
  return Send(send, &block);
}

void AspiTransport::CopySenseData(uint8_t* destination) const {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  std::memcpy(destination, sense_, kAspiSenseLength);
}

std::string AspiTransport::GetAspiErrorText() const {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  return errorText_;
}

std::string AspiTransport::GetRefusalReason() const {
  std::lock_guard<std::mutex> lock(unit_->mutex);
  return refusalReason_;
}

uint16_t AspiTransport::GetAspiHostAdapterCount() const {
  return Layer().hostAdapterCount;
}

}  // namespace zelk
