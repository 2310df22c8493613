#include "platform/aspi_sg/sg_layer.h"

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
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

constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllow = 0x1E;
// What poll() says of a node that will never answer: the unit went away.
constexpr int kHungUp = POLLHUP | POLLERR | POLLNVAL;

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

// Answers the layer explains through GetFailureReason.
bool ExplainedByTheLayer(const SRB_ExecSCSICmd& block, uint8_t status) {
  return status == SS_ASPI_IS_BUSY || status == SS_NO_DEVICE ||
         (status == SS_ABORTED && block.hostAdapterStatus == HASTAT_COMMAND_TIMEOUT);
}

// Why this layer cannot open a node, after the node's name: another program
// holds it, or it is gone.
std::string OpenRefusal(int error, const char* purpose) {
  if (error == EBUSY)
    return "is in use by another program";
  return std::string("cannot be opened") + purpose + ": " + std::strerror(error);
}

uint8_t OpenRefusalStatus(int error) {
  switch (error) {
    case EBUSY:
      return SS_ASPI_IS_BUSY;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return SS_NO_DEVICE;
    default:
      return SS_ERR;
  }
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
  // Under `io`: whether info.fd is the exclusive descriptor; info.fd is -1
  // while the node could not be opened again.
  bool exclusive = false;
  // Why the last request the layer refused or gave up on failed (busy, no
  // device, timed out). It has a lock of its own so that asking never waits
  // for a running command, and only such a request replaces it, so that the
  // reason of a polled request outlives the later ones that went well.
  std::mutex reasonMutex;
  std::string failureReason;

  Unit(SgUnit unit, const SgSystem& sys) : info(std::move(unit)), system(sys) {}

  std::string Path() const { return system.deviceRoot + "/" + info.node; }

  // Swaps the shared descriptor for an exclusive one. The kernel refuses
  // O_EXCL while any descriptor of the node is open, this layer's own
  // included, so the shared one is closed first and opened again when
  // another program holds the node. Under `io`.
  bool TakeExclusive(std::string& reason) {
    if (exclusive)
      return true;
    CloseNode();
    const int fd = system.open(Path(), kSharedOpen | O_EXCL);
    if (fd >= 0) {
      info.fd = fd;
      exclusive = true;
      return true;
    }
    reason = Path() + " " + OpenRefusal(errno, " for writing");
    info.fd = system.open(Path(), kSharedOpen);
    return false;
  }

  // Under `io`.
  void ShareAgain() {
    if (!exclusive)
      return;
    CloseNode();
    info.fd = system.open(Path(), kSharedOpen);
    exclusive = false;
  }

  // Opens the node shared again when it could not be earlier (another program
  // held it, or it was gone); 0 when the unit has a descriptor, else the
  // errno of the open. Under `io`.
  int OpenIfClosed() {
    if (info.fd >= 0)
      return 0;
    info.fd = system.open(Path(), kSharedOpen);
    return info.fd >= 0 ? 0 : errno;
  }

  // Under `io`.
  void CloseNode() {
    if (info.fd >= 0)
      system.close(info.fd);
    info.fd = -1;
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
    CloseNode();
  }

  // Hands one command to the kernel and waits for its answer until
  // `deadline`. 0 when the answer was read into `header`, else the errno of
  // the failed call. A command that went out but whose answer was not read
  // (the deadline passed, or the wait failed) is given up: the descriptor
  // is closed, so that the kernel throws the late answer away without
  // writing into the caller's buffers, and opened again for the next
  // command; `reopened` says when the unit lost its writer's hold so. A node
  // that hangs up instead of answering is given up the same way at once and
  // answered as gone. Under `io`.
  int Exchange(sg_io_hdr_t& header, uint64_t deadline, bool& gaveUp, std::string& reopened) {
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
        if (ready & POLLIN) {
          if (system.read(info.fd, &header, sizeof header) >= 0)
            return 0;
          if (errno != EAGAIN && errno != EINTR) {
            error = errno;
            break;
          }
        }
        // Without an answer to read, a hang-up stays one on every later
        // poll: waiting for the deadline would only spin.
        if (ready & kHungUp) {
          error = ENODEV;
          break;
        }
      }
      if (left == 0) {
        gaveUp = true;
        break;
      }
    }
    reopened = Reopen();
    return error;
  }

  // A fresh descriptor of the same kind after a command was given up on.
  // Should another program take the node in between, the unit goes on
  // shared, which the returned text says, and the next write is refused as
  // busy; should even the shared open fail, the next command tries again.
  // Under `io`.
  std::string Reopen() {
    const bool wasExclusive = exclusive;
    CloseNode();
    int error = 0;
    if (wasExclusive) {
      info.fd = system.open(Path(), kSharedOpen | O_EXCL);
      error = errno;
    }
    if (info.fd >= 0)
      return {};
    exclusive = false;
    info.fd = system.open(Path(), kSharedOpen);
    if (!wasExclusive)
      return {};
    return Path() + " is no longer held for writing: it " + OpenRefusal(error, "");
  }

  // Publishes a request's status, and before it the reason when the answer
  // is one the layer explains, so that the reason is there once the caller
  // sees the status.
  void Answer(SRB_ExecSCSICmd& block, uint8_t status, std::string reason) {
    if (ExplainedByTheLayer(block, status)) {
      std::lock_guard<std::mutex> lock(reasonMutex);
      failureReason = std::move(reason);
    }
    Finish(block, status);
  }

  std::string FailureReason() {
    std::lock_guard<std::mutex> lock(reasonMutex);
    return failureReason;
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
    std::string timeOut;
    std::string reopened;
    {
      std::lock_guard<std::mutex> lock(io);
      // Never a write to no descriptor: a node this layer could not open
      // again is tried once more, and refused with the reason while it
      // stays closed to it.
      std::string refusal;
      uint8_t refused = SS_COMP;
      if (const int openError = OpenIfClosed(); openError != 0) {
        refusal = Path() + " " + OpenRefusal(openError, "");
        refused = OpenRefusalStatus(openError);
      } else if (ChangesTheDisc(block.cdb[0], Direction(block) == SG_DXFER_FROM_DEV) &&
                 !TakeExclusive(refusal)) {
        refused = SS_ASPI_IS_BUSY;
      }
      if (refused != SS_COMP) {
        block.hostAdapterStatus = 0;
        block.targetStatus = 0;
        std::memset(block.sense, 0, sizeof block.sense);
        Answer(block, refused, std::move(refusal));
        return;
      }
      const uint64_t start = platform::NowMs();
      error = Exchange(header, start + header.timeout + kAnswerMarginMs, gaveUp, reopened);
      const uint64_t elapsedMs = platform::NowMs() - start;
      if (gaveUp) {
        timeOut = TimeOutReason(header.timeout,
                                "the adapter never ended it, and the "
                                "layer gave up waiting after " +
                                    std::to_string(elapsedMs / 1000) + " s");
      } else if (error == 0) {
        const std::string ending = KernelTimeOutEnding(header, elapsedMs);
        if (!ending.empty())
          timeOut = TimeOutReason(header.timeout, ending);
        if (LetsTheDiscGo(block.cdb))
          ShareAgain();
      }
    }
    std::memset(block.sense, 0, sizeof block.sense);
    if (error == 0 && !gaveUp)
      std::memcpy(block.sense, sense, std::min<size_t>(header.sb_len_wr, header.mx_sb_len));
    if (!timeOut.empty()) {
      // The kernel's own answer (its sense bytes and target status) is kept.
      block.hostAdapterStatus = HASTAT_COMMAND_TIMEOUT;
      block.targetStatus = gaveUp ? 0 : header.status;
      Answer(block, SS_ABORTED, reopened.empty() ? timeOut : timeOut + "; " + reopened);
      return;
    }
    const SgOutcome outcome = MapSgResult(error, header);
    block.hostAdapterStatus = outcome.hostAdapterStatus;
    block.targetStatus = outcome.targetStatus;
    Answer(block, outcome.status, std::move(reopened));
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
  return unit->FailureReason();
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
