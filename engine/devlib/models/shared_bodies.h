#pragma once

// Command bodies that many recorder classes share. A class that answers an
// operation with one of them forwards its override here, so that each body
// exists once however many dialects use it. SET CD SPEED with 177 kB/s a
// factor is CdReader::SetCdSpeed, which every class inherits.

#include <cstdint>
#include <functional>

#include "engine/devlib/long_write.h"
#include "engine/devlib/scsi_device.h"

namespace devlib {

// Fixed answers of the capability flags, the tray question and the
// disc-at-once question where a class simply says yes or no.
constexpr bool ReturnTrue() {
  return true;
}
constexpr bool ReturnFalse() {
  return false;
}

// START STOP UNIT eject in its six-byte form; the status.
inline uint16_t EjectSixByte(CdReader& unit) {
  return unit.CdReader::Eject();
}

// SYNCHRONIZE CACHE once, no data; its status.
uint16_t SynchronizeCacheOnce(ScsiTarget& unit);

// The vendor buffer information EEh of the units whose host writes lead-in
// and lead-out itself: how many blocks of each the unit wants, from its
// four-byte answer. False, with both 0, when the command fails or answers
// short. A 10-byte block; ATAPI units take it in their 12-byte packet.
bool ReadBufferInfoEE(ScsiTarget& unit, int32_t& leadIn, int32_t& leadOut, uint8_t cdbLength = 10);

// SYNCHRONIZE CACHE twice; the status of the second, unless the first
// answered a medium or hardware error, which is then the status.
uint16_t SynchronizeCacheTwice(ScsiTarget& unit);

// Blocks from the unit's next writable address to the last possible start of
// the lead-out, from READ DISC INFORMATION; 0 on a disc that takes nothing
// more or when either address cannot be had.
uint32_t FreeBlocksFromDiscInformation(ScsiDevice& unit);

// BLANK of the given blanking type (0 the whole disc, 6 the last session),
// started without waiting and polled every ten seconds until the unit is done,
// for at most kBlankMinutes. A poll that fails without an additional sense
// code counts as done where `noSenseIsDone` says so: some units end a blank
// with a bare CHECK CONDITION.
inline constexpr uint32_t kBlankMinutes = 30;
bool BlankAndWait(ScsiTarget& unit, uint8_t blankingType, bool noSenseIsDone);

// Whether the last command was refused because the unit's buffer is still
// being written: "long write in progress" (04/08).
bool IsLongWriteInProgress(const ScsiTarget& unit);

// Runs `send`, one write of a run of blocks, and runs it again after
// kLongWritePauseMs while `busy` says the unit has not taken the run, at most
// kLongWriteResends times; the last status. The unit says so only in its
// answer, so the run is waited for even where the caller asked for an
// asynchronous start: the caller's poll then finds it done.
using UnitBusy = bool (*)(const ScsiTarget&);
uint16_t SendRunResendingWhileBusy(ScsiTarget& unit, const std::function<uint16_t()>& send,
                                   UnitBusy busy = IsLongWriteInProgress);

// The same for a run of blocks (the transfer buffer's, or blocks lent to it)
// under the given command block while the unit answers "long write in
// progress". `beforeResend`, when given, runs before each resend.
uint16_t WriteRunResendingLongWrite(ScsiTarget& unit, uint8_t cdbLength, const uint8_t* cdb,
                                    uint32_t bytes,
                                    const std::function<void()>& beforeResend = nullptr);

}  // namespace devlib
