#include "platform/aspi_sg/sg_layer.h"

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <iterator>
#include <thread>

#include "platform/aspi.h"
#include "platform/aspi_sg/sg_result.h"
#include "platform/aspi_sg/sg_units.h"
#include "platform/clock.h"

namespace aspi_sg {

namespace {

constexpr size_t kIdLength = 16;
constexpr const char* kManagerId = "ZELK SG_IO";
// Each adapter holds one unit at target 0; an ATAPI channel's count keeps the
// bus scan short and lets the generic ATAPI recorder serve unknown models.
constexpr uint8_t kTargetsPerAdapter = 2;
constexpr uint8_t kInitiatorId = 7;
constexpr size_t kMaxCdbLength = 16;
constexpr int kSharedOpen = O_RDWR | O_NONBLOCK | O_CLOEXEC;

// The commands that change the disc: WRITE(10), WRITE(12), CLOSE
// TRACK/SESSION and SEND CUE SHEET.
constexpr uint8_t kDiscWriters[] = {0x2A, 0xAA, 0x5B, 0x5D};
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllow = 0x1E;

bool ChangesTheDisc(uint8_t opcode) {
  return std::find(std::begin(kDiscWriters), std::end(kDiscWriters), opcode) !=
         std::end(kDiscWriters);
}

// ALLOW MEDIUM REMOVAL, or an eject or load: the writer is done with the disc.
bool LetsTheDiscGo(const uint8_t* cdb) {
  return (cdb[0] == kPreventAllow && !(cdb[4] & 0x01)) ||
         (cdb[0] == kStartStopUnit && (cdb[4] & 0x02));
}

void PublishStatus(uint8_t& status, uint8_t value) {
  std::atomic_ref<uint8_t>(status).store(value, std::memory_order_release);
}

void CopyPadded(char (&field)[kIdLength], const std::string& text) {
  std::memset(field, ' ', kIdLength);
  std::memcpy(field, text.data(), std::min(text.size(), kIdLength));
}

uint32_t Finish(SRB_ExecSCSICmd& block, uint8_t status) {
  PublishStatus(block.status, status);
  if ((block.flags & SRB_EVENT_NOTIFY) && block.completion)
    block.completion->notify(block.completion);
  return status;
}

int Direction(const SRB_ExecSCSICmd& block) {
  if (block.bufferLength == 0)
    return SG_DXFER_NONE;
  if (block.flags & SRB_DIR_IN)
    return SG_DXFER_FROM_DEV;
  if (block.flags & SRB_DIR_OUT)
    return SG_DXFER_TO_DEV;
  return SG_DXFER_NONE;
}

bool IsWellFormed(const SRB_ExecSCSICmd& block) {
  const bool bothWays = (block.flags & SRB_DIR_IN) && (block.flags & SRB_DIR_OUT);
  const bool moves = (block.flags & (SRB_DIR_IN | SRB_DIR_OUT)) && block.bufferLength > 0;
  return !bothWays && block.cdbLength > 0 && block.cdbLength <= kMaxCdbLength &&
         (!moves || block.buffer != nullptr);
}

}  // namespace

struct SgLayer::Unit {
  SgUnit info;
  const SgSystem& system;
  std::mutex io;  // one SG_IO at a time on this unit
  std::mutex queueMutex;
  std::condition_variable wake;
  std::deque<SRB_ExecSCSICmd*> queue;
  bool stopping = false;
  std::thread worker;  // started by the first asynchronous request
  // Under `io`: whether info.fd is the exclusive descriptor, and why the
  // last request failed on the layer's account (refused as busy, or timed
  // out).
  bool exclusive = false;
  std::string failureReason;

  Unit(SgUnit unit, const SgSystem& sys) : info(std::move(unit)), system(sys) {}

  std::string Path() const { return system.deviceRoot + "/" + info.node; }

  // Swaps the shared descriptor for an exclusive one. The kernel refuses
  // O_EXCL while any descriptor of the node is open, this layer's own
  // included, so the shared one is closed first and opened again when
  // another program holds the node. Under `io`.
  bool TakeExclusive() {
    if (exclusive)
      return true;
    system.close(info.fd);
    const int fd = system.open(Path(), kSharedOpen | O_EXCL);
    if (fd >= 0) {
      info.fd = fd;
      exclusive = true;
      return true;
    }
    const int error = errno;
    failureReason = error == EBUSY
                        ? Path() + " is in use by another program"
                        : Path() + " cannot be opened for writing: " + std::strerror(error);
    info.fd = system.open(Path(), kSharedOpen);
    return false;
  }

  // Under `io`.
  void ShareAgain() {
    if (!exclusive)
      return;
    system.close(info.fd);
    info.fd = system.open(Path(), kSharedOpen);
    exclusive = false;
  }

  ~Unit() {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      stopping = true;
      for (SRB_ExecSCSICmd* block : queue)
        PublishStatus(block->status, SS_ABORTED);
      queue.clear();
    }
    wake.notify_all();
    if (worker.joinable())
      worker.join();
    system.close(info.fd);
  }

  // Hands one command to the kernel and waits for its answer until
  // `deadline`. 0 when the answer was read into `header`, else the errno of
  // the failed call. A command that went out but whose answer was not read
  // (the deadline passed, or the wait failed) is given up: the descriptor
  // is closed, so that the kernel throws the late answer away without
  // writing into the caller's buffers, and opened again for the next
  // command. Under `io`.
  int Exchange(sg_io_hdr_t& header, uint64_t deadline, bool& gaveUp) {
    int interrupted = 0;
    int busy = 0;
    while (system.write(info.fd, &header, sizeof header) < 0) {
      const int error = errno;
      if (error == EINTR && interrupted++ < kInterruptedRetries)
        continue;
      if (error == EBUSY && busy++ < kBusyRetries) {
        platform::SleepMs(kBusyPauseMs);
        continue;
      }
      return error;
    }
    int error = 0;
    for (;;) {
      // An answer already there is taken even once the deadline has passed.
      const uint64_t now = platform::NowMs();
      const uint64_t left = now < deadline ? deadline - now : 0;
      const int ready = system.poll(info.fd, static_cast<int>(std::min<uint64_t>(left, INT_MAX)));
      if (ready < 0 && errno != EINTR) {
        error = errno;
        break;
      }
      if (ready > 0) {
        if (system.read(info.fd, &header, sizeof header) >= 0)
          return 0;
        if (errno != EAGAIN && errno != EINTR) {
          error = errno;
          break;
        }
      }
      if (left == 0) {
        gaveUp = true;
        break;
      }
    }
    Reopen();
    return error;
  }

  // A fresh descriptor of the same kind after a command was given up on.
  // Should another program take the node in between, the unit goes on
  // shared and the next write is refused as busy. Under `io`.
  void Reopen() {
    system.close(info.fd);
    info.fd = exclusive ? system.open(Path(), kSharedOpen | O_EXCL) : -1;
    if (info.fd < 0) {
      exclusive = false;
      info.fd = system.open(Path(), kSharedOpen);
    }
  }

  // How a command that outlives its time-out ends depends on the adapter's
  // kernel driver:
  // - AHCI (libata, ATAPI units): once the time-out passes, the error
  //   handler resets the link and about 2 s later answers the command with
  //   host status 0 and sense 0B/00/00, aborted command.
  // - Drivers that end the command themselves (most SCSI hosts): host status
  //   DID_TIME_OUT or DID_ABORT, or driver status timeout.
  // - virtio-scsi: the driver restarts the timer instead, so the kernel never
  //   ends the command; it waits as long as the device does.
  // The layer therefore bounds its own wait at the time-out plus
  // kAnswerMarginMs, and counts a command that ended at or past its time-out
  // through the kernel as timed out too: either way the answer is
  // SS_ABORTED with HASTAT_COMMAND_TIMEOUT and the reason says what happened.
  // A command that answers GOOD late, within the margin, stays good: the
  // unit did what it was asked and its data is valid.
  void Run(SRB_ExecSCSICmd& block) {
    uint8_t sense[sizeof block.sense] = {};
    sg_io_hdr_t header{};
    header.interface_id = 'S';
    header.dxfer_direction = Direction(block);
    header.cmd_len = block.cdbLength;
    header.mx_sb_len =
        static_cast<unsigned char>(std::min<size_t>(block.senseLength, sizeof sense));
    if (header.dxfer_direction != SG_DXFER_NONE) {
      header.dxfer_len = block.bufferLength;
      header.dxferp = block.buffer;
    }
    header.cmdp = block.cdb;
    header.sbp = sense;
    header.timeout = CommandTimeoutMs(block.cdb[0]);

    int error = 0;
    bool gaveUp = false;
    bool timedOut = false;
    {
      std::lock_guard<std::mutex> lock(io);
      failureReason.clear();
      if (ChangesTheDisc(block.cdb[0]) && !TakeExclusive()) {
        block.hostAdapterStatus = 0;
        block.targetStatus = 0;
        std::memset(block.sense, 0, sizeof block.sense);
        Finish(block, SS_ASPI_IS_BUSY);
        return;
      }
      const uint64_t start = platform::NowMs();
      error = Exchange(header, start + header.timeout + kAnswerMarginMs, gaveUp);
      const uint64_t elapsedMs = platform::NowMs() - start;
      if (gaveUp) {
        failureReason = TimeOutReason(header.timeout,
                                      "the adapter never ended it, and the "
                                      "layer gave up waiting after " +
                                          std::to_string(elapsedMs / 1000) + " s");
      } else if (error == 0) {
        const std::string ending = KernelTimeOutEnding(header, elapsedMs);
        if (!ending.empty())
          failureReason = TimeOutReason(header.timeout, ending);
        if (LetsTheDiscGo(block.cdb))
          ShareAgain();
      }
      timedOut = !failureReason.empty();
    }
    std::memset(block.sense, 0, sizeof block.sense);
    if (error == 0 && !gaveUp)
      std::memcpy(block.sense, sense, std::min<size_t>(header.sb_len_wr, header.mx_sb_len));
    if (timedOut) {
      // The kernel's own answer (its sense bytes and target status) is kept.
      block.hostAdapterStatus = HASTAT_COMMAND_TIMEOUT;
      block.targetStatus = gaveUp ? 0 : header.status;
      Finish(block, SS_ABORTED);
      return;
    }
    const SgOutcome outcome = MapSgResult(error, header);
    block.hostAdapterStatus = outcome.hostAdapterStatus;
    block.targetStatus = outcome.targetStatus;
    Finish(block, outcome.status);
  }

  void Enqueue(SRB_ExecSCSICmd* block) {
    {
      std::lock_guard<std::mutex> lock(queueMutex);
      if (!worker.joinable())
        worker = std::thread([this] { Work(); });
      queue.push_back(block);
    }
    wake.notify_one();
  }

  void Withdraw(const void* srb) {
    std::lock_guard<std::mutex> lock(queueMutex);
    const auto found = std::find(queue.begin(), queue.end(), srb);
    if (found == queue.end())
      return;
    PublishStatus((*found)->status, SS_ABORTED);
    queue.erase(found);
  }

  void Work() {
    std::unique_lock<std::mutex> lock(queueMutex);
    for (;;) {
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (queue.empty())
        return;
      SRB_ExecSCSICmd* block = queue.front();
      queue.pop_front();
      lock.unlock();
      Run(*block);
      lock.lock();
    }
  }
};

SgLayer::SgLayer(SgSystem system) : system_(std::move(system)) {}

SgLayer::~SgLayer() = default;

void SgLayer::Discover() {
  std::call_once(discovered_, [this] {
    SgDiscovery found = DiscoverUnits(system_);
    for (SgUnit& unit : found.units)
      units_.push_back(std::make_unique<Unit>(std::move(unit), system_));
    if (units_.empty())
      description_ = std::string(kManagerId) + " layer: no unit: " + found.reason;
    else
      description_ =
          std::string(kManagerId) + " layer: " + std::to_string(units_.size()) + " CD/DVD unit(s)";
  });
}

SgLayer::Unit* SgLayer::UnitAt(uint8_t hostAdapter) {
  return hostAdapter < units_.size() ? units_[hostAdapter].get() : nullptr;
}

uint32_t SgLayer::GetSupportInfo() {
  Discover();
  return (uint32_t{SS_COMP} << 8) | static_cast<uint32_t>(units_.size());
}

const char* SgLayer::GetDescription() {
  Discover();
  return description_.c_str();
}

std::string SgLayer::GetFailureReason(uint8_t hostAdapter, uint8_t target) {
  Discover();
  Unit* unit = UnitAt(hostAdapter);
  if (!unit || target != 0)
    return {};
  std::lock_guard<std::mutex> lock(unit->io);
  return unit->failureReason;
}

uint32_t SgLayer::SendCommand(void* srb) {
  if (srb == nullptr)
    return SS_INVALID_SRB;
  Discover();
  switch (static_cast<const uint8_t*>(srb)[0]) {
    case SC_HA_INQUIRY:
      return Inquire(srb);
    case SC_GET_DEV_TYPE:
      return DeviceType(srb);
    case SC_EXEC_SCSI_CMD:
      return Execute(srb);
    case SC_ABORT_SRB:
      return Abort(srb);
    default:
      PublishStatus(static_cast<uint8_t*>(srb)[1], SS_INVALID_SRB);
      return SS_INVALID_SRB;
  }
}

uint32_t SgLayer::Inquire(void* srb) {
  auto& block = *static_cast<SRB_HAInquiry*>(srb);
  block.adapterCount = static_cast<uint8_t>(units_.size());
  const Unit* unit = UnitAt(block.hostAdapter);
  if (!unit) {
    block.status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  block.adapterTargetId = kInitiatorId;
  CopyPadded(block.managerId, kManagerId);
  CopyPadded(block.adapterId, unit->info.hostName);
  block.adapterUnique[3] = kTargetsPerAdapter;
  block.status = SS_COMP;
  return SS_COMP;
}

uint32_t SgLayer::DeviceType(void* srb) {
  auto& block = *static_cast<SRB_GDEVBlock*>(srb);
  const Unit* unit = UnitAt(block.hostAdapter);
  if (!unit)
    block.status = SS_INVALID_HA;
  else if (block.target != 0 || block.lun != 0)
    block.status = SS_NO_DEVICE;
  else {
    block.deviceType = static_cast<uint8_t>(unit->info.deviceType);
    block.status = SS_COMP;
  }
  return block.status;
}

uint32_t SgLayer::Execute(void* srb) {
  auto& block = *static_cast<SRB_ExecSCSICmd*>(srb);
  Unit* unit = UnitAt(block.hostAdapter);
  if (!unit)
    return Finish(block, SS_INVALID_HA);
  if (block.target != 0 || block.lun != 0)
    return Finish(block, SS_NO_DEVICE);
  if (!IsWellFormed(block))
    return Finish(block, SS_INVALID_SRB);
  if (block.flags & SRB_EVENT_NOTIFY) {
    unit->Run(block);
    return std::atomic_ref<uint8_t>(block.status).load(std::memory_order_acquire);
  }
  PublishStatus(block.status, SS_PENDING);
  unit->Enqueue(&block);
  return SS_PENDING;
}

uint32_t SgLayer::Abort(void* srb) {
  auto& block = *static_cast<SRB_Abort*>(srb);
  Unit* unit = UnitAt(block.hostAdapter);
  if (!unit) {
    block.status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  // A request still queued is withdrawn; one already in the kernel ends
  // within its own time-out and the layer's margin.
  unit->Withdraw(block.toAbort);
  block.status = SS_COMP;
  return SS_COMP;
}

}  // namespace aspi_sg
