// The emulated bus behind the ASPI entry points: host adapters numbered from
// 0, units at (adapter, target), and the request blocks of platform/aspi.h.
// A request the fault script holds pending keeps SS_PENDING until enough
// polls went by (Poll(), also run on every entry), or until it is aborted.
// The completion notice of a synchronous request is called only for a
// request that was answered pending, once its status is final.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/emu/unit.h"

struct SRB_ExecSCSICmd;

namespace emu {

class Host {
 public:
  // Units use `clock`, or the process-wide current clock when it is null.
  explicit Host(platform::Clock* clock = nullptr);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  Unit& AddUnit(UnitConfig config);
  // Opens a unit as a layer does: one that cannot keep its disc where its
  // image goes is not put on the bus, and `error` says why.
  Unit* OpenUnit(UnitConfig config, std::string* error);
  Unit* FindUnit(int hostAdapter, int target);
  std::vector<Unit*> units();

  // Something a person does to a unit (closes its tray, swaps the disc),
  // between two commands of whatever thread is using the bus.
  void ByHand(const std::function<void()>& action);

  uint32_t SupportInfo();
  uint32_t Send(void* srb);
  // Why the unit's last request was refused as busy; empty when it was not.
  std::string BusyReason(int hostAdapter, int target);
  // Where the disc now in the unit keeps its image (the path before .bin and
  // .cue); empty when there is no such unit or it keeps no image.
  std::string ImageOf(int hostAdapter, int target);
  void Poll();
  size_t pendingCount();

  std::string description;
  // Runs Poll() every `intervalMs` of real time on a thread of its own, for a
  // process where nobody else polls; stopped by the destructor.
  void StartPoller(uint32_t intervalMs);

 private:
  struct Pending {
    SRB_ExecSCSICmd* srb;
    int polls;  // -1: until aborted
    uint8_t status;
    uint8_t targetStatus;
    uint8_t sense[32];
  };

  int AdapterCount() const;
  uint32_t HostAdapterInquiry(void* srb);
  uint32_t DeviceType(void* srb);
  uint32_t Execute(SRB_ExecSCSICmd* srb);
  uint32_t Abort(void* srb);
  static void Publish(const Pending& p);
  void PollLocked();

  platform::Clock* clock_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Unit>> units_;
  std::vector<Pending> pending_;
  std::vector<std::pair<Unit*, std::string>> busyReasons_;
  std::thread poller_;
  std::condition_variable stop_;
  bool stopping_ = false;
};

}  // namespace emu
