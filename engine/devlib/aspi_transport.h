// The device library's only road to the bus: an ASPI layer library loaded at
// run time (ZELK_ASPI_LAYER: "emu" or an absolute path, else the SG_IO layer
// beside the engine library), the support check, and one transport per unit
// that moves a 6, 10 or 12 byte command block, a data buffer, a length and a
// direction, and hands back status, sense bytes and an error text.
//
// Commands to one unit never interleave: every transport of the same (host
// adapter, target, LUN) shares one lock, held for the whole of each call.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/aspi.h"

namespace zelk {

inline constexpr uint32_t kAspiSenseLength = 32;
inline constexpr uint32_t kAspiAdapterIdLength = 16;

// Longest wait for a synchronous command's completion notice. The layers' own
// command time-outs (a fixation may take minutes), and the time they wait
// past them, stay below it.
inline constexpr uint32_t kAspiSyncWaitMs = 720000;

// Command block length index taken by ExecSrbSync and StartSrbAsync.
enum AspiCdbLength : int { kCdb6 = 0, kCdb10 = 1, kCdb12 = 2 };

// The entry points of a layer. Tests install a fake's, or those of the
// emulator linked in statically, without any library file.
struct AspiEntryPoints {
  GetASPI32SupportInfoFn getSupportInfo = nullptr;
  SendASPI32CommandFn sendCommand = nullptr;
  GetASPI32LayerDescriptionFn getLayerDescription = nullptr;  // optional
  GetASPI32BusyReasonFn getBusyReason = nullptr;              // optional
};

// Loads the layer library (once) and resolves its entry points; true when both
// required ones are there. No layer in this system honours preferC2.
bool LoadAspiLibrary(bool preferC2);
// Frees the library (or forgets installed entry points).
void UnloadAspiLibrary();
// Replaces whatever layer is in use by these entry points until
// UnloadAspiLibrary.
void InstallAspiEntryPoints(const AspiEntryPoints& entries);
// Classifies GetASPI32SupportInfo's answer; leaves the host adapter count and
// the error text behind.
bool CheckAspiSupport();

// The layer's own description (what it is and, with no units, why), empty
// when the layer offers none.
std::string GetAspiLayerDescription();
// Status of the last call of either entry point.
uint32_t GetAspiLastStatus();

// The process-wide view of the bus: how many host adapters there are, or why
// the layer could not be used.
class AspiManager {
 public:
  AspiManager() = default;
  ~AspiManager();
  AspiManager(const AspiManager&) = delete;
  AspiManager& operator=(const AspiManager&) = delete;

  bool Init(bool preferC2);
  uint16_t GetHostAdapterCount() const;
  std::string GetErrorText() const;

 private:
  uint16_t hostAdapterCount_ = 0;
  std::string errorText_;
};

// The one instance, alive as long as the engine library.
AspiManager& GetAspiManager();

class AspiTransport {
 public:
  AspiTransport(uint16_t hostAdapter, uint16_t target, uint16_t lun, bool preferC2 = false);
  // A pending asynchronous command is aborted and drained first, so the layer
  // never writes into a freed block or a buffer given back to its owner.
  ~AspiTransport();
  AspiTransport(const AspiTransport&) = delete;
  AspiTransport& operator=(const AspiTransport&) = delete;

  // The adapter identifier (its 16 characters up to the first NUL), or
  // nothing when the inquiry fails; maxTargets gets the number of targets
  // worth scanning.
  std::optional<std::string> HostAdapterInquiry(uint16_t& maxTargets);
  // Peripheral device type of this transport's address, 0xFFFF on failure.
  uint16_t GetDeviceType();

  // Runs one command to completion. lengthIndex: AspiCdbLength; direction:
  // SRB_DIR_IN, SRB_DIR_OUT or SRB_DIR_NONE. A pending asynchronous command
  // of this transport is finished or aborted first.
  bool ExecSrbSync(int lengthIndex, uint8_t direction, uint32_t length, uint8_t* buffer,
                   const uint8_t* cdb);
  // Sends one command without waiting; PollSrbAsync says 1 pending, 0 done
  // (also when nothing is pending), -1 failed. The buffer must stay valid
  // until the poll that sees the command end, or the transport's end.
  bool StartSrbAsync(int lengthIndex, uint8_t direction, uint32_t length, uint8_t* buffer,
                     const uint8_t* cdb);
  int16_t PollSrbAsync();
  // Finishes or aborts a pending asynchronous command before its buffer is
  // given back; false when the layer would not let go of it.
  bool FinishPending();
  // Asks the layer to abort a block it holds; the status of that request, or
  // SS_ERR when no layer is loaded.
  uint32_t AbortSrb(void* srb);

  void CopySenseData(uint8_t* destination) const;
  uint16_t GetLun() const { return lun_; }
  uint16_t GetHostAdapter() const { return hostAdapter_; }
  uint16_t GetTarget() const { return target_; }
  // The error text this transport's last call left; empty after success.
  std::string GetAspiErrorText() const;
  // Why the layer refused this transport's last command before it reached
  // the unit (another program holds the unit, or the unit is gone), or timed
  // it out (what ended it), without a line end; empty when the last command
  // did not fail so or the layer gave no reason.
  std::string GetRefusalReason() const;
  // Host adapter count of the last support check.
  uint16_t GetAspiHostAdapterCount() const;

 private:
  struct Pending;
  struct Unit;

  bool DrainPendingLocked();
  void SetErrorLocked(std::string text, std::string refusalReason = {});

  uint16_t hostAdapter_;
  uint16_t target_;
  uint16_t lun_;
  uint8_t sense_[kAspiSenseLength] = {};
  std::string errorText_;
  std::string refusalReason_;
  std::unique_ptr<Pending> pending_;
  std::shared_ptr<Unit> unit_;  // shared by every transport of the same address
};

}  // namespace zelk
