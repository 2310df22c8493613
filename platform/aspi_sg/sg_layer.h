// An ASPI layer over Linux SG_IO. Every CD or DVD unit is a host adapter of
// its own, numbered in (host, channel, id, lun) order, with the unit at target
// 0, LUN 0. Synchronous requests run on the calling thread and never answer
// "pending"; asynchronous ones run on one worker thread per unit and publish
// their status after their sense bytes. One command at a time per unit,
// through the sg v3 interface (write, poll, read) so that the layer bounds
// the wait for a command the kernel never ends.
//
// One writer per unit: the first command that changes the disc (a write,
// blank, format, track layout or fixation, vendor commands included) reopens
// the node with O_EXCL, which Linux grants only while no other program has the
// node open and which then keeps every other program out; the unit is
// shared again once the writer lets the disc go (ALLOW MEDIUM REMOVAL, an
// eject or load). While another program holds the node, such a command is
// answered SS_ASPI_IS_BUSY and GetFailureReason says so.
//
// A command that outlives its time-out is answered SS_ABORTED with host
// adapter status HASTAT_COMMAND_TIMEOUT, and GetFailureReason says what
// ended it. A node that hangs up is answered SS_NO_DEVICE at once. A node
// the layer could not open again after giving a command up is tried again
// by the next command, which is refused (busy, or no device) with the reason
// while the node stays closed to the layer.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/aspi_sg/sg_system.h"

namespace aspi_sg {

// EBUSY from the kernel is tried again this many times, this far apart, and
// then answered as a busy layer.
inline constexpr int kBusyRetries = 3;
inline constexpr uint32_t kBusyPauseMs = 10;
// A signal storm cannot keep a request in the kernel forever.
inline constexpr int kInterruptedRetries = 1000;

class SgLayer {
 public:
  explicit SgLayer(SgSystem system);
  ~SgLayer();
  SgLayer(const SgLayer&) = delete;
  SgLayer& operator=(const SgLayer&) = delete;

  // The units are looked for on the first call of any of these.
  uint32_t GetSupportInfo();
  uint32_t SendCommand(void* srb);
  const char* GetDescription();
  // Why the last request to the unit that the layer refused or gave up on
  // failed (busy, no device, timed out); empty before there was one. Later
  // requests that went well leave it, so a polled request's reason is still
  // there when the caller polls it, and asking never waits for a running
  // command.
  std::string GetFailureReason(uint8_t hostAdapter, uint8_t target);

 private:
  struct Unit;

  void Discover();
  Unit* UnitAt(uint8_t hostAdapter);
  uint32_t Inquire(void* srb);
  uint32_t DeviceType(void* srb);
  uint32_t Execute(void* srb);
  uint32_t Abort(void* srb);

  SgSystem system_;
  std::once_flag discovered_;
  std::vector<std::unique_ptr<Unit>> units_;
  std::string description_;
};

}  // namespace aspi_sg
