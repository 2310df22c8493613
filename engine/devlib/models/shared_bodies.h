#pragma once

// Command bodies that many recorder classes share. A class that answers an
// operation with one of them forwards its override here, so that each body
// exists once however many dialects use it. SET CD SPEED with 177 kB/s a
// factor is CdReader::SetCdSpeed, which every class inherits.

#include <cstdint>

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

// SYNCHRONIZE CACHE once; its status. The flush of the units that write
// their cache out on one request and answer when it is on the disc.
uint16_t SynchronizeCacheOnce(ScsiTarget& unit);

// The vendor buffer information (EEh) of the Ricoh-style track-list units:
// the blocks of lead-in the host writes before the first pregap and of
// lead-out after the last track. Sent as a 10- or 12-byte block (ATAPI
// units take the packet size); false, both 0, when it fails or answers
// short.
bool ReadBufferInfo(ScsiTarget& unit, uint8_t cdbLength, int32_t& leadIn, int32_t& leadOut);

// Whether the last command was refused because the unit's buffer is still
// being written: "long write in progress" (04/08).
bool IsLongWriteInProgress(const ScsiTarget& unit);

// How often, and after how long a pause, a write the unit answered with "long
// write in progress" goes to it again: the blocks were not taken.
inline constexpr int kLongWriteResends = 300;
inline constexpr uint32_t kLongWritePauseMs = 100;

}  // namespace devlib
