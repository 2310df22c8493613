// Disc-at-once on the E-command recorders. The IMS, HP and Ricoh units take
// a track list (EDh) and then every block of the session from the host:
// the lead-in and lead-out lengths they asked for (EEh), the first pregap,
// the tracks with their gaps. The Yamaha CDR100 takes a cue sheet (EAh) with
// BCD times and writes lead-in and lead-out itself.
#include <cstring>
#include <string>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/ecommand/ecommand_recorder.h"

namespace devlib {
namespace {

using namespace ecommand;

constexpr uint32_t kBlock = 2352;
constexpr int32_t kLeadInRun = 20;
constexpr int32_t kPregapRun = 15;
constexpr int32_t kLeadOutRun = 20;
constexpr int32_t kCuePregapRun = 10;
constexpr size_t kTrackRecord = 20;
constexpr size_t kCueEntry = 8;
constexpr size_t kCueSheetBytes = 1600;
// Lead-in addresses lie at 90 minutes and above.
constexpr int32_t kLeadInWrap = 450150;

// The BCD minute, second and frame of a block address; lead-in addresses
// below -150 wrap to 90 minutes and above.
void PutBcdTime(uint8_t* at, int32_t lba) {
  const int32_t frames = lba >= kFirstPregapStart ? lba + 150 : lba + kLeadInWrap;
  at[0] = ScsiTarget::BinToBcd(frames / 4500);
  at[1] = ScsiTarget::BinToBcd(frames / 75 % 60);
  at[2] = ScsiTarget::BinToBcd(frames % 75);
}

// A data sector's sync and header with its own time.
void PutDataHeader(uint8_t* sector, int32_t lba, uint16_t mode) {
  std::memset(sector + 1, 0xFF, 10);
  PutBcdTime(sector + 12, lba);
  sector[15] = static_cast<uint8_t>(mode);
}

// Lead-in blocks: for a data disc sync and mode, and each block's time.
void FillLeadIn(uint8_t* sectors, int32_t at, uint32_t run, uint16_t mode) {
  std::memset(sectors, 0, run * kBlock);
  for (uint32_t k = 0; k < run; ++k) {
    uint8_t* sector = sectors + k * kBlock;
    if (mode != kModeAudio)
      PutDataHeader(sector, at + static_cast<int32_t>(k), mode);
    else
      PutBcdTime(sector + 12, at + static_cast<int32_t>(k));
  }
}

// The first pregap: silence before audio, empty form-1 sectors with their
// own headers before data.
void FillPregap(uint8_t* sectors, int32_t at, uint32_t run, uint16_t mode) {
  std::memset(sectors, 0, run * kBlock);
  if (mode == kModeAudio)
    return;
  static constexpr uint8_t kEdc[] = {0x3F, 0x13, 0xB0, 0xBE};
  for (uint32_t k = 0; k < run; ++k) {
    uint8_t* sector = sectors + k * kBlock;
    PutDataHeader(sector, at + static_cast<int32_t>(k), mode);
    sector[18] = 0x20;
    sector[22] = 0x20;
    std::memcpy(sector + kBlock - sizeof kEdc, kEdc, sizeof kEdc);
  }
}

void FillSilence(uint8_t* sectors, int32_t, uint32_t run, uint16_t) {
  std::memset(sectors, 0, run * kBlock);
}

// The block after a track's last one: its start is the address of index 1.
int32_t TrackEnd(const CwTrackEntry& track) {
  return static_cast<int32_t>(track.start.ToFrames() + track.length.ToFrames());
}

uint8_t DiscTypeCode(uint16_t discType) {
  static constexpr uint8_t kCodes[] = {0x00, 0x11, 0x12, 0x23, 0x24};
  return discType < std::size(kCodes) ? kCodes[discType] : 0;
}

}  // namespace

bool ECommandRecorder::FailKeepingText() {
  const std::string text = GetErrorText();
  Flush(0, 0, 0, 0, 0, 0);
  SetErrorText(text);
  return false;
}

bool ECommandRecorder::WriteRuns(int32_t first, int32_t blocks, int32_t run, uint8_t lastBlock,
                                 void (*fill)(uint8_t*, int32_t, uint32_t, uint16_t),
                                 uint16_t mode) {
  for (int32_t at = first; at < first + blocks; at += run) {
    const auto count = static_cast<uint32_t>(std::min(run, first + blocks - at));
    fill(TransferBuffer(), at, count, mode);
    if (Write_1(static_cast<uint32_t>(at), count, lastBlock, kBlock) != kStatusOk)
      return false;
  }
  return true;
}

bool ECommandRecorder::PrepareByTrackList(const CwLayout& layout) {
  const int tracks = layout.TracksInUse();
  // The list's length goes out in one byte: a longer one would announce a
  // different session than the one written.
  if (tracks == 0 || tracks > kMostEdTracks) {
    FailWith("PrepareDAO: " + std::to_string(tracks) + " tracks; the track list holds 1 to " +
             std::to_string(kMostEdTracks));
    return false;
  }
  if (model_->dao == DaoBody::Ed)
    swapFrom_ = 0;
  int32_t leadIn = 0;
  if (!ReadBufferInfo(leadIn, leadOutBlocks_))
    return false;
  // Medium type A8h, 2352-byte blocks.
  static constexpr uint8_t kRawBlocks[12] = {0x00, 0xA8, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x09, 0x30};
  std::memcpy(TransferBuffer(), kRawBlocks, sizeof kRawBlocks);
  const uint8_t select[6] = {0x15, 0x10, 0, 0, sizeof kRawBlocks, 0};
  if (ExecCmd(select, sizeof kRawBlocks, kDataOut) != kStatusOk)
    return false;

  const auto listLength = static_cast<uint32_t>(tracks * kTrackRecord);
  uint8_t* list = TransferBuffer();
  std::memset(list, 0, listLength);
  bool audioSeen = false;
  for (int i = 0; i < tracks; ++i) {
    const CwTrackEntry& t = layout.Track(i);
    uint8_t* record = list + i * kTrackRecord;
    record[1] = 0x14;
    record[2] = t.mode != kModeAudio ? 0x04 : 0x00;
    PutBE32(record + 12, static_cast<uint32_t>(t.start.ToFrames()));
    PutBE32(record + 16, static_cast<uint32_t>(TrackEnd(t)));
    if (model_->dao == DaoBody::Ed && t.mode == kModeAudio && !audioSeen) {
      swapFrom_ = static_cast<int32_t>(t.start.ToFrames());
      audioSeen = true;
    }
  }
  const uint8_t cdb[10] = {
      0xED, 0, 0, 0, 0, 0, DiscTypeCode(layout.discType), 0, static_cast<uint8_t>(listLength), 0};
  if (ExecCmd(cdb, listLength, kDataOut) != kStatusOk)
    return false;

  const uint16_t mode = layout.Track(0).mode;
  if (!WriteRuns(kFirstPregapStart - leadIn, leadIn, kLeadInRun, 1, &FillLeadIn, mode) ||
      !WriteRuns(kFirstPregapStart, -kFirstPregapStart, kPregapRun, 1, &FillPregap, mode))
    return FailKeepingText();
  zelk::DrvTrace("In Process: %2i", static_cast<int>(PollCommand()));
  zelk::DrvTrace("In Process: %2i", static_cast<int>(PollCommand()));
  return true;
}

bool ECommandRecorder::EndByTrackList(const CwLayout& layout) {
  zelk::DrvTrace("write leadout %li", static_cast<long>(leadOutBlocks_));
  const int32_t end = TrackEnd(layout.Track(layout.TracksInUse() - 1));
  if (!WriteRuns(end, leadOutBlocks_, kLeadOutRun, 1, &FillSilence, kModeAudio))
    return FailKeepingText();
  zelk::DrvTrace("Flush Cache");
  return SynchronizeCacheOnce(*this) == kStatusOk;
}

bool ECommandRecorder::PrepareByCueSheet(const CwLayout& layout) {
  const int tracks = layout.TracksInUse();
  if (tracks == 0)
    return FailWith("PrepareDAO: no tracks") == kStatusOk;
  // Disc-at-once in page 32h, behind a block descriptor of 2048 bytes.
  static constexpr uint8_t kDaoPage[20] = {0,    0,    0,    8, 0, 0, 0, 0, 0, 0x00,
                                           0x08, 0x00, 0x32, 6, 0, 4, 0, 0, 0, 0};
  std::memcpy(TransferBuffer(), kDaoPage, sizeof kDaoPage);
  const uint8_t select[6] = {0x15, 0x10, 0, 0, sizeof kDaoPage, 0};
  if (ExecCmd(select, sizeof kDaoPage, kDataOut) != kStatusOk)
    return false;

  uint8_t* sheet = TransferBuffer();
  std::memset(sheet, 0, kCueSheetBytes);
  const CwTrackEntry& first = layout.Track(0);
  const uint8_t discControl = first.mode == kModeAudio ? 0x01 : 0x41;
  static constexpr uint8_t kDiscFormats[] = {0, 2, 2, 5, 4};
  // The lead-in entry: the disc's control and format, time 00:00:00.
  sheet[0] = discControl;
  sheet[3] = layout.discType < std::size(kDiscFormats) ? kDiscFormats[layout.discType] : 0;
  size_t n = 1;
  const auto put = [&](uint8_t control, uint8_t track, uint8_t index, uint8_t form, uint8_t vendor,
                       int32_t lba) {
    uint8_t* e = sheet + kCueEntry * n++;
    e[0] = control;
    e[1] = track;
    e[2] = index;
    e[3] = form;
    e[4] = vendor;
    PutBcdTime(e + 5, lba);
  };
  for (int i = 0; i < tracks; ++i) {
    const CwTrackEntry& t = layout.Track(i);
    uint8_t control = 0, form = 0, vendor = 0;
    if (t.mode == kModeData1) {
      control = 0x41;
      form = 2;
      vendor = 3;
    } else if (t.mode == kModeData2 || t.mode == 3) {
      control = 0x41;
      form = layout.discType == 4 ? 4 : 5;
      vendor = 3;
    } else if (t.mode == kModeAudio) {
      control = 0x01;
    }
    const auto start = static_cast<int32_t>(t.start.ToFrames());
    // The first track's index 0 is the two seconds of silence the host
    // writes before its start.
    const int32_t index0 =
        i == 0 ? kFirstPregapStart : start - static_cast<int32_t>(t.pregap.ToFrames());
    const uint8_t tno = BinToBcd(i + 1);
    put(control, tno, 0, form, vendor, index0);
    put(control, tno, 1, form, vendor, start);
  }
  const CwTrackEntry& last = layout.Track(tracks - 1);
  put(discControl, 0xAA, 1, 0, 0, TrackEnd(last));

  zelk::DrvTrace("Dev_Yamaha100 :: PrepareDAO");
  zelk::DrvTrace("CNT TNO IDX FRM SCM MIN SEC FRA LBA");
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* e = sheet + i * kCueEntry;
    zelk::DrvTrace("%02x  %02x  %02x  %02x  %02x  %02x  %02x  %02x  %li", e[0], e[1], e[2], e[3],
                   e[4], e[5], e[6], e[7], static_cast<long>(BcdMsfToLba(e[5], e[6], e[7])));
  }
  const auto length = static_cast<uint32_t>(n * kCueEntry);
  uint8_t cue[10] = {0xEA, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cue[7], length);
  if (ExecCmd(cue, length, kDataOut) != kStatusOk)
    return false;
  const uint8_t begin[10] = {0xE6, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (ExecCmd(begin, 0, kNoData) != kStatusOk)
    return false;
  const auto firstStart = static_cast<int32_t>(first.start.ToFrames());
  if (firstStart <= kFirstPregapStart)
    return true;
  return WriteRuns(kFirstPregapStart, firstStart - kFirstPregapStart, kCuePregapRun, 0,
                   &FillSilence, kModeAudio);
}

}  // namespace devlib
