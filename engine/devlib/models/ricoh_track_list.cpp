/*
 * Describes a disc-at-once session to the unit as a table of track starts and ends, then writes
 * the blocks that surround the tracks. SendTrackList builds the table in the unit's transfer
 * buffer and sends it from there, so nothing may use that buffer between the two steps. Lead-in
 * and lead-out go through WriteRuns, while the first pregap is written block by block with fixed
 * contents. The list and the lead-out take a track's end from the same TrackEnd, so the lead-out
 * begins at the address the last record names.
 */
#include "engine/devlib/models/ricoh_track_list.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"

namespace devlib {
namespace {

constexpr uint32_t kBlock = 2352;
constexpr int32_t kRun = 10;
constexpr uint8_t kDataRecordType = 0x04;

// The block after a track's last one: its start is the address of index 1.
int32_t TrackEnd(const CwTrackEntry& track) {
  return static_cast<int32_t>(track.start.ToFrames() + track.length.ToFrames());
}

void PutTime(uint8_t* sector, int32_t lba) {
  uint8_t m = 0, s = 0, f = 0;
  ScsiTarget::LbaToMsf(lba, m, s, f);
  sector[12] = ScsiTarget::BinToBcd(m);
  sector[13] = ScsiTarget::BinToBcd(s);
  sector[14] = ScsiTarget::BinToBcd(f);
}

// Writes only the ten FFh bytes and the mode; the 00h at bytes 0 and 11 that complete the sync
// pattern come from the caller having cleared the sector.
void PutSync(uint8_t* sector, uint16_t mode) {
  std::memset(sector + 1, 0xFF, 10);
  sector[15] = static_cast<uint8_t>(mode);
}

// Runs of at most ten blocks from `first` up to `end`, each block with its
// time where `timed`.
bool WriteRuns(ScsiDevice& unit, int32_t first, int32_t end, bool timed, uint16_t mode) {
  // With first 0 and end 25 the runs are 10, 10 and 5 blocks; an end at or below first writes
  // nothing and succeeds.
  for (int32_t at = first; at < end; at += kRun) {
    const auto count = static_cast<uint32_t>(std::min(kRun, end - at));
    uint8_t* sectors = unit.TransferBuffer();
    std::memset(sectors, 0, kRun * kBlock);
    if (timed) {
      zelk::DrvTrace(" Adr: %ld", static_cast<long>(at));
      for (int32_t k = 0; k < kRun; ++k) {
        uint8_t* sector = sectors + k * kBlock;
        if (mode != kModeAudio)
          PutSync(sector, mode);
        PutTime(sector, at + k);
      }
    }
    // A lead-in address is negative and wraps in the cast: -150 is passed as FFFFFF6Ah.
    if (unit.Write_1(static_cast<uint32_t>(at), count, 1, kBlock) != kStatusOk)
      return false;
  }
  return true;
}

}  // namespace

uint32_t BuildTrackList(const CwLayout& layout, uint8_t audioType, uint8_t* list) {
  const int tracks = layout.TracksInUse();
  const auto length = static_cast<uint32_t>(tracks * kTrackListRecord);
  std::memset(list, 0, length);
  for (int i = 0; i < tracks; ++i) {
    const CwTrackEntry& t = layout.Track(i);
    uint8_t* record = list + i * kTrackListRecord;
    record[1] = 0x14;
    record[2] = t.mode != kModeAudio ? kDataRecordType : audioType;
    PutBE32(record + 12, static_cast<uint32_t>(t.start.ToFrames()));
    PutBE32(record + 16, static_cast<uint32_t>(TrackEnd(t)));
  }
  return length;
}

uint8_t TrackListDiscType(uint16_t discType) {
  static constexpr uint8_t kCodes[] = {0x00, 0x11, 0x12, 0x23, 0x24};
  // Type 3 gives 23h; a type past the table, 5 or more, gives 0 instead of reading beyond it.
  return discType < std::size(kCodes) ? kCodes[discType] : 0;
}

bool SendTrackList(ScsiDevice& unit, const CwLayout& layout, uint8_t audioType, uint8_t cdbLength) {
  const uint32_t listLength = BuildTrackList(layout, audioType, unit.TransferBuffer());
  uint8_t cdb[12] = {0xED, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  cdb[6] = TrackListDiscType(layout.discType);
  PutBE16(&cdb[7], listLength);
  return unit.ExecCmd(cdbLength, cdb, listLength, kDataOut) == kStatusOk;
}

bool WriteTrackListLeadIn(ScsiDevice& unit, int32_t leadInBlocks, uint16_t firstMode) {
  if (leadInBlocks > 0 &&
      !WriteRuns(unit, kFirstPregapStart - leadInBlocks, kFirstPregapStart, true, firstMode))
    return false;
  // The first pregap, a block a write: silence for audio, empty mode-2
  // sectors with their own header for data.
  for (int32_t at = kFirstPregapStart; at < 0; ++at) {
    uint8_t* sector = unit.TransferBuffer();
    std::memset(sector, 0, kBlock);
    if (firstMode != kModeAudio) {
      PutSync(sector, firstMode);
      sector[18] = 0x20;
      sector[22] = 0x20;
      // One constant serves each pregap sector because only the time in bytes 12 to 14 differs
      // between them, and the mode-2 EDC does not cover the header. A change to bytes 18 and 22 or
      // to the empty payload would need another value.
      const uint8_t edc[] = {0x3F, 0x13, 0xB0, 0xBE};
      std::memcpy(sector + kBlock - 4, edc, sizeof edc);
      PutTime(sector, at);
    }
    if (unit.Write_1(static_cast<uint32_t>(at), 1, 1, kBlock) != kStatusOk)
      return false;
  }
  return true;
}

bool WriteTrackListLeadOut(ScsiDevice& unit, const CwLayout& layout, int32_t leadOutBlocks) {
  // The index is the track count minus one, so the layout needs at least one track.
  const int32_t after = TrackEnd(layout.Track(layout.TracksInUse() - 1));
  return WriteRuns(unit, after, after + leadOutBlocks, false, kModeAudio);
}

}  // namespace devlib
