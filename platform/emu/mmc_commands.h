// The command bodies of the MMC core, one group a file.
#pragma once

#include <optional>

#include "platform/emu/command.h"
#include "platform/emu/unit.h"

namespace emu::mmc {

// mmc_basic.cpp
void TestUnitReady(Unit& u, Command& c);
void RezeroUnit(Unit& u, Command& c);
void RequestSense(Unit& u, Command& c);
void Inquiry(Unit& u, Command& c);
void StartStopUnit(Unit& u, Command& c);
void PreventAllow(Unit& u, Command& c);
void ReadCapacity(Unit& u, Command& c);
void SetCdSpeed(Unit& u, Command& c);
void ReadBufferCapacity(Unit& u, Command& c);

// mmc_features.cpp
void GetConfiguration(Unit& u, Command& c);

// mmc_mode.cpp
void ModeSense6(Unit& u, Command& c);
void ModeSense10(Unit& u, Command& c);
void ModeSelect6(Unit& u, Command& c);
void ModeSelect10(Unit& u, Command& c);
// The mode parameter list's header and block descriptor length against the
// list's length: the descriptor length, or nothing once refused.
std::optional<uint32_t> ModeListDescriptors(Unit& u, Command& c, bool ten, uint32_t listLength);

// mmc_disc_info.cpp
void ReadDiscInformation(Unit& u, Command& c);
void ReadTrackInformation(Unit& u, Command& c);

// mmc_toc.cpp
void ReadToc(Unit& u, Command& c);
void ReadSubChannel(Unit& u, Command& c);

// mmc_read.cpp
void Read10(Unit& u, Command& c);
void Read12(Unit& u, Command& c);
void ReadCd(Unit& u, Command& c);

// mmc_write.cpp
void Write10(Unit& u, Command& c);
void Write12(Unit& u, Command& c);
void SynchronizeCache(Unit& u, Command& c);
void CloseTrackSession(Unit& u, Command& c);

// mmc_sao.cpp
void SendCueSheet(Unit& u, Command& c);
void WriteByCueSheet(Unit& u, Command& c, int32_t lba, int32_t count);
void EndCueSheetSession(Unit& u, Command& c);

// mmc_raw.cpp
void WriteRaw(Unit& u, Command& c, int32_t lba, int32_t count);
void EndRawSession(Unit& u, Command& c);

// Shared by the write paths (mmc_write.cpp).
// Stores `count` blocks of `size` bytes as 2352-byte sectors at `lba`, unless
// a test write runs; shorter data blocks are wrapped in a sector header.
// Returns how many blocks from `lba` on were stored; when that falls short,
// the command has been failed with a medium error at the first one lost.
int32_t StoreBlocks(Unit& u, Command& c, int32_t lba, int32_t count, const uint8_t* data,
                    uint32_t size, TrackMode mode);
// The write-failure fault and the speed model; false when the write must
// stop after `allowed` blocks with the given sense.
bool CheckStreaming(Unit& u, Command& c, int32_t lba, int32_t count, uint32_t size,
                    int32_t* allowed);
// A session is on the disc: a test write ends and leaves the disc as it was,
// a real one is saved beside the image and flushed to the disk (the command
// fails with a medium error when it cannot be); either way the image is free
// again.
void FinishSession(Unit& u, Command& c);
// Saves a real write's disc beside the image, with `onDisk` flushed to the
// disk too (Unit::SaveImage); a medium error when it cannot be saved.
void SaveOrFail(Unit& u, Command& c, bool onDisk = false);

}  // namespace emu::mmc
