/*
 * Answers ASPI request blocks on behalf of emulated units. Send takes the lock, lets waiting
 * requests advance by one poll, then dispatches on the block's first byte. Execute runs the unit's
 * command with the lock still held and either fills in the answer at once or parks it in the
 * pending list. Parked answers reach the caller's block through Publish, after enough polls or an
 * abort. The lock is not recursive, so code called under it must not enter a locking method again.
 */
#include "platform/emu/host.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/aspi.h"

namespace emu {

namespace {

constexpr const char* kManagerId = "ZELK EMU ASPI";
constexpr uint8_t kHostTargetId = 7;

void PutText(char* out, const std::string& text, size_t width) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), std::min(text.size(), width));
}

// Builds 18 bytes of fixed-format sense, then cuts or zero-pads them to n. The information goes in
// high byte first, so 1200 becomes 00 00 04 B0, and the first byte changes from 70h to F0h to mark
// it valid. Byte 7 counts the 10 bytes after it.
void FixedSense(const Command& c, uint8_t* out, size_t n) {
  uint8_t sense[18] = {};
  sense[0] = c.information ? 0xF0 : 0x70;
  sense[2] = c.sense.key;
  if (c.information) {
    sense[3] = static_cast<uint8_t>(*c.information >> 24);
    sense[4] = static_cast<uint8_t>(*c.information >> 16);
    sense[5] = static_cast<uint8_t>(*c.information >> 8);
    sense[6] = static_cast<uint8_t>(*c.information);
  }
  sense[7] = 10;
  sense[12] = c.sense.asc;
  sense[13] = c.sense.ascq;
  std::memset(out, 0, n);
  std::memcpy(out, sense, std::min(n, sizeof sense));
}

}  // namespace

Host::Host(platform::Clock* clock) : clock_(clock) {}

// Joins outside the lock, since the poller has to take it again to wake up and see stopping_.
Host::~Host() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (poller_.joinable())
    poller_.join();
}

void Host::StartPoller(uint32_t intervalMs) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (poller_.joinable())
    return;
  poller_ = std::thread([this, intervalMs] {
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait gives up the lock while it sleeps and holds it again for the poll.
    while (!stop_.wait_for(lock, std::chrono::milliseconds(intervalMs),
                           [this] { return stopping_; })) {
      PollLocked();
    }
  });
}

Unit& Host::AddUnit(UnitConfig config) {
  std::lock_guard<std::mutex> lock(mutex_);
  units_.push_back(std::make_unique<Unit>(std::move(config), clock_));
  return *units_.back();
}

// Builds the unit before taking the lock; a refused one is destroyed here. The returned pointer
// survives later additions because the list owns its units by pointer.
Unit* Host::OpenUnit(UnitConfig config, std::string* error) {
  auto unit = std::make_unique<Unit>(std::move(config), clock_);
  if (!unit->storageError().empty()) {
    *error = unit->storageError();
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  units_.push_back(std::move(unit));
  return units_.back().get();
}

std::string Host::BusyReason(int hostAdapter, int target) {
  std::lock_guard<std::mutex> lock(mutex_);
  Unit* u = FindUnit(hostAdapter, target);
  for (const auto& [unit, reason] : busyReasons_) {
    if (unit == u)
      return reason;
  }
  return {};
}

std::string Host::ImageOf(int hostAdapter, int target) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Unit* u = FindUnit(hostAdapter, target);
  return u ? u->imageBase() : std::string();
}

// Takes no lock, because its callers in this class already hold it.
Unit* Host::FindUnit(int hostAdapter, int target) {
  for (auto& u : units_) {
    if (u->config().hostAdapter == hostAdapter && u->config().target == target)
      return u.get();
  }
  return nullptr;
}

std::vector<Unit*> Host::units() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Unit*> out;
  for (auto& u : units_)
    out.push_back(u.get());
  return out;
}

// The highest adapter number plus one: units on 0 and 2 give 3, so adapter 1 counts although it
// has no unit.
int Host::AdapterCount() const {
  int count = 0;
  for (const auto& u : units_)
    count = std::max(count, u->config().hostAdapter + 1);
  return count;
}

// The action runs with the lock held; it may use FindUnit but not the methods that lock.
void Host::ByHand(const std::function<void()>& action) {
  std::lock_guard<std::mutex> lock(mutex_);
  action();
}

uint32_t Host::SupportInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  PollLocked();
  return static_cast<uint32_t>(SS_COMP) << 8 | static_cast<uint32_t>(AdapterCount());
}

size_t Host::pendingCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

void Host::Poll() {
  std::lock_guard<std::mutex> lock(mutex_);
  PollLocked();
}

// Runs under the lock, so the notify callback must not call Send or Poll. The release store makes
// the sense and target status visible to a thread that reads the final status with acquire.
void Host::Publish(const Pending& p) {
  std::memcpy(p.srb->sense, p.sense, sizeof p.sense);
  p.srb->targetStatus = p.targetStatus;
  p.srb->hostAdapterStatus = 0;
  // The status goes last: the transport reads the sense once it is final.
  __atomic_store_n(&p.srb->status, p.status, __ATOMIC_RELEASE);
  if ((p.srb->flags & SRB_EVENT_NOTIFY) && p.srb->completion && p.srb->completion->notify)
    p.srb->completion->notify(p.srb->completion);
}

void Host::PollLocked() {
  for (auto it = pending_.begin(); it != pending_.end();) {
    // Requests held until aborted carry -1 and are passed over. The entry is copied and erased
    // before it is published, so the list no longer holds it when the callback runs.
    if (it->polls > 0 && --it->polls == 0) {
      const Pending done = *it;
      it = pending_.erase(it);
      Publish(done);
    } else {
      ++it;
    }
  }
}

uint32_t Host::Send(void* srb) {
  if (!srb)
    return SS_INVALID_SRB;
  std::lock_guard<std::mutex> lock(mutex_);
  PollLocked();
  switch (static_cast<uint8_t*>(srb)[0]) {
    case SC_HA_INQUIRY:
      return HostAdapterInquiry(srb);
    case SC_GET_DEV_TYPE:
      return DeviceType(srb);
    case SC_EXEC_SCSI_CMD:
      return Execute(static_cast<SRB_ExecSCSICmd*>(srb));
    case SC_ABORT_SRB:
      return Abort(srb);
    default:
      static_cast<uint8_t*>(srb)[1] = SS_INVALID_SRB;
      return SS_INVALID_SRB;
  }
}

uint32_t Host::HostAdapterInquiry(void* block) {
  auto* srb = static_cast<SRB_HAInquiry*>(block);
  if (srb->hostAdapter >= AdapterCount()) {
    srb->status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  // An adapter number in a gap has no unit to speak for it and keeps these defaults; otherwise the
  // first unit found on it decides.
  std::string id = "EMU";
  int maxTargets = 8;
  for (const auto& u : units_) {
    if (u->config().hostAdapter == srb->hostAdapter) {
      id = u->config().adapterId;
      maxTargets = u->config().maxTargets;
      break;
    }
  }
  srb->adapterCount = static_cast<uint8_t>(AdapterCount());
  srb->adapterTargetId = kHostTargetId;
  PutText(srb->managerId, kManagerId, sizeof srb->managerId);
  PutText(srb->adapterId, id, sizeof srb->adapterId);
  srb->adapterUnique[3] = static_cast<uint8_t>(maxTargets);
  srb->status = SS_COMP;
  return SS_COMP;
}

uint32_t Host::DeviceType(void* block) {
  auto* srb = static_cast<SRB_GDEVBlock*>(block);
  if (srb->hostAdapter >= AdapterCount()) {
    srb->status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  Unit* u = srb->lun == 0 ? FindUnit(srb->hostAdapter, srb->target) : nullptr;
  if (!u || u->unplugged()) {
    srb->status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  srb->deviceType = static_cast<uint8_t>(u->config().deviceType);
  srb->status = SS_COMP;
  return SS_COMP;
}

uint32_t Host::Execute(SRB_ExecSCSICmd* srb) {
  if (srb->hostAdapter >= AdapterCount()) {
    srb->status = SS_INVALID_HA;
    return SS_INVALID_HA;
  }
  Unit* u = srb->lun == 0 ? FindUnit(srb->hostAdapter, srb->target) : nullptr;
  if (!u || u->unplugged()) {
    srb->status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  const uint8_t dir = srb->flags & (SRB_DIR_IN | SRB_DIR_OUT);
  const bool badLength =
      srb->cdbLength != 6 && srb->cdbLength != 10 && srb->cdbLength != 12 && srb->cdbLength != 16;
  if (badLength || dir == (SRB_DIR_IN | SRB_DIR_OUT) || (srb->bufferLength && !srb->buffer)) {
    srb->status = SS_INVALID_SRB;
    return SS_INVALID_SRB;
  }
  Command c;
  c.cdb = srb->cdb;
  c.cdbLength = srb->cdbLength;
  c.direction = dir == SRB_DIR_IN    ? DataDirection::In
                : dir == SRB_DIR_OUT ? DataDirection::Out
                                     : DataDirection::None;
  c.data = srb->buffer;
  c.length = srb->bufferLength;
  u->Execute(c);
  // The command itself may have taken the unit off the bus, so the check is repeated.
  if (u->unplugged()) {
    srb->status = SS_NO_DEVICE;
    return SS_NO_DEVICE;
  }
  // Drops the reason left by the unit's previous request, so the list holds at most one entry for
  // it.
  std::erase_if(busyReasons_, [u](const auto& entry) { return entry.first == u; });
  // As a system answers a program whose device another one holds: the
  // request never reaches the unit.
  if (c.inUse) {
    busyReasons_.emplace_back(
        u, "the recorder at host adapter " + std::to_string(u->config().hostAdapter) + ", target " +
               std::to_string(u->config().target) + " is in use by another program (its image " +
               u->config().image + " is locked)");
    srb->status = SS_ASPI_IS_BUSY;
    return SS_ASPI_IS_BUSY;
  }
  Pending p{srb, 0, c.check ? SS_ERR : SS_COMP, c.check ? STATUS_CHKCOND : STATUS_GOOD, {}};
  if (c.check)
    FixedSense(c, p.sense, std::min<size_t>(srb->senseLength, sizeof p.sense));
  // The unit has already been given the command; only the answer is held back. A count of 4 ends
  // on the fourth later poll, as the one in Send came before this point. The caller must keep the
  // block alive until then.
  if (c.pendingForever || c.pendingPolls > 0) {
    p.polls = c.pendingForever ? -1 : c.pendingPolls;
    srb->status = SS_PENDING;
    pending_.push_back(p);
    return SS_PENDING;
  }
  std::memcpy(srb->sense, p.sense, sizeof p.sense);
  srb->targetStatus = p.targetStatus;
  srb->hostAdapterStatus = 0;
  srb->status = p.status;
  return p.status;
}

// Ends a parked request with an aborted status and its sense wiped. A request that is not pending,
// for instance one already finished, is left alone, and the abort still reports success.
uint32_t Host::Abort(void* block) {
  auto* srb = static_cast<SRB_Abort*>(block);
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [&](const Pending& p) { return p.srb == srb->toAbort; });
  if (it != pending_.end()) {
    Pending aborted = *it;
    pending_.erase(it);
    aborted.status = SS_ABORTED;
    aborted.targetStatus = STATUS_GOOD;
    std::memset(aborted.sense, 0, sizeof aborted.sense);
    Publish(aborted);
  }
  srb->status = SS_COMP;
  return SS_COMP;
}

}  // namespace emu
