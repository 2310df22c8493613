#include "engine/devlib/models/atapi_special/atapi_special.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/cue/cue_sheet.h"
#include "engine/devlib/models/page05_fields.h"
#include "engine/devlib/models/ricoh_track_list.h"
#include "engine/devlib/models/shared_bodies.h"

namespace devlib {
namespace {

using namespace page05;
using namespace page05::list10;

constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo2[] = {1, 2, 0};

constexpr uint32_t kBlock = 2352;
constexpr uint32_t kRun = 10;
constexpr size_t kPageCopy = 52;
constexpr uint32_t kList = kHeader + kPageCopy;
constexpr uint32_t kPostGapBlocks = 150;
constexpr uint32_t kMmp3Clear = 65000;
// The unit's WRITE(10) carries the run count in one byte.
constexpr uint32_t kMostBlocksPerWrite = 255;

// Page 05 as the unit holds it behind a zero header, with the write type
// and the unit's own test-write bit or the one asked for.
bool CopyPage05(Dev_ATAPIROM& unit, uint8_t writeType, int testWrite) {
  const uint8_t* page = unit.ModeSensePage(kWriteParametersPage);
  if (page == nullptr)
    return false;
  uint8_t copy[kPageCopy] = {};
  std::memcpy(copy, page, std::min<size_t>(page[1] + 2u, kPageCopy));
  const bool test = testWrite < 0 ? (copy[2] & kTestWriteBit) != 0 : testWrite != 0;
  uint8_t* list = unit.TransferBuffer();
  std::memset(list, 0, kHeader);
  std::memcpy(list + kHeader, copy, kPageCopy);
  list[kWriteTypeByte] = static_cast<uint8_t>(writeType | (test ? kTestWriteBit : 0));
  return true;
}

uint16_t SelectPage05(ScsiTarget& unit) {
  const uint8_t cdb[12] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, kList, 0, 0, 0};
  return unit.ExecCmd(cdb, kList, kDataOut);
}

// The block after a track's last one: its start is the address of index 1.
int32_t TrackEnd(const CwTrackEntry& track) {
  return static_cast<int32_t>(track.start.ToFrames() + track.length.ToFrames());
}

const CwTrackEntry& LastTrack(const CwLayout& layout) {
  return layout.Track(layout.TracksInUse() - 1);
}

}  // namespace

const int32_t* Dev_Delta::GetWriteSpeeds() {
  return RegistryWriteSpeedsOr(kTo4);
}

uint16_t Dev_Delta::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  uint8_t cdb[12] = {0x2A, 0x00, 0, 0, 0, 0, 0x00, 0, 0, 0x00, 0x00, 0x00};
  PutBE32(&cdb[2], lba);
  PutBE16(&cdb[7], count);
  zelk::DrvTrace("Write_1( %li, %d, %d )", static_cast<long>(static_cast<int32_t>(lba)),
                 static_cast<int>(count), static_cast<int>(blockSize));
  return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, BlockBytes(count, blockSize));
}

bool Dev_Delta::SendCueAndPregap(const CwLayout& layout) {
  uint8_t* sheet = TransferBuffer();
  const size_t entries = BuildCueSheet(layout, CueStyle::PostGap, sheet);
  TraceCueSheet(sheet, entries);
  const auto length = static_cast<uint32_t>(entries * kCueEntryBytes);
  uint8_t cue[10] = {0x5D, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE24(&cue[6], length);
  if (ExecCmd(cue, length, kDataOut) != kStatusOk)
    return false;
  uint8_t pregap[12] = {0xAA, 0x00, 0xFF, 0xFF, 0xFF, 0x6A, 0, 0, 0, 0, 0, 0};
  PutBE16(&pregap[8], static_cast<uint32_t>(layout.Track(0).pregap.ToFrames()));
  return ExecCmd(pregap, 0, kNoData) == kStatusOk;
}

bool Dev_Delta::PrepareDAO(CwLayout& layout, uint8_t) {
  if (layout.trackCount == 0)
    return false;
  // Session-at-once, the test-write bit kept as the unit holds it.
  if (!CopyPage05(*this, kSessionAtOnce, -1) || SelectPage05(*this) != kStatusOk)
    return false;
  return SendCueAndPregap(layout);
}

// The two seconds after the last track that the cue sheet gives it: silent
// blocks behind its audio, never over it.
bool Dev_Delta::EndDAO(CwLayout& layout) {
  zelk::DrvTrace("postgap");
  const int32_t after = TrackEnd(LastTrack(layout));
  for (uint32_t done = 0; done < kPostGapBlocks; done += kRun) {
    std::memset(TransferBuffer(), 0, kRun * kBlock);
    uint8_t cdb[12] = {0xAA, 0x00, 0, 0, 0, 0, 0, 0, 0, kRun, 0, 0};
    PutBE32(&cdb[2], static_cast<uint32_t>(after) + done);
    if (ExecCmd(cdb, kRun * kBlock, kDataOut) != kStatusOk)
      return false;
  }
  return SynchronizeCacheOnce(*this) == kStatusOk;
}

uint16_t Dev_MMP3Ver8RW::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  uint8_t cdb[10] = {0x2A, 0x00, 0, 0, 0, 0, 0x00, 0, 0, 0x00};
  PutBE32(&cdb[2], lba);
  PutBE16(&cdb[7], count);
  return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, BlockBytes(count, blockSize));
}

bool Dev_MMP3Ver8RW::PrepareDAO(CwLayout& layout, uint8_t) {
  std::memset(TransferBuffer(), 0, kMmp3Clear);
  if (layout.trackCount == 0)
    return false;
  CwConfig scratch;
  if (GetConfig(0, scratch) != kStatusOk)
    return false;
  // Without page 05 no cue sheet can be sent: the write cannot go on.
  if (ModeSensePage(kWriteParametersPage) == nullptr)
    return false;
  // The answer goes back as it came, header included; only the session
  // format of the page behind the header changes.
  TransferBuffer()[kSessionFormatByte] = SessionFormatOf(layout.discType);
  const uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, kList, 0};
  if (ConfirmTestWrite(ExecCmd(cdb, kList, kDataOut), scratch.testWrite != 0) != kStatusOk)
    return false;
  return SendCueAndPregap(layout);
}

bool Dev_MMP3Ver8RW::EraseDisc() {
  return BlankAndWait(*this, 0x00, true);
}

bool Dev_MMP3Ver8RW::EraseLastSession() {
  return BlankAndWait(*this, 0x06, false);
}

const int32_t* Dev_SonyCDU928::GetWriteSpeeds() {
  return kTo2;
}

const int32_t* Dev_RicohMP6200A::GetWriteSpeeds() {
  return RegistryWriteSpeedsOr(kTo4);
}

uint16_t Dev_RicohMP6200A::SetConfig(const CwConfig& config, int) {
  blockSize_ = config.blockSize;
  if (!SetSpeed(CueRecorder::SpeedFactor(SetConfigBody::S1, config.speed, ChosenSpeed())))
    return kStatusFailed;
  if (!CopyPage05(*this, kTrackAtOnce, config.testWrite))
    return kStatusFailed;
  return ConfirmTestWrite(SelectPage05(*this), config.testWrite != 0);
}

uint16_t Dev_RicohMP6200A::Write_1(uint32_t, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  // The unit writes where it stands; the command carries no address and only
  // the low byte of the count, so a longer run would lose blocks.
  if (count > kMostBlocksPerWrite) {
    SetErrorText("Dev_RicohMP6200A :: Write_1: " + std::to_string(count) +
                 " blocks do not fit one write");
    SetStatus(kStatusFailed);
    return kStatusFailed;
  }
  const uint8_t cdb[10] = {0x2A, 0x00, 0, 0, 0, 0, 0, 0, static_cast<uint8_t>(count), 0};
  return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, BlockBytes(count, blockSize));
}

bool Dev_RicohMP6200A::FailKeepingText() {
  const std::string text = GetErrorText();
  Flush(0, 0, 0, 0, 0, 0);
  SetErrorText(text);
  return false;
}

bool Dev_RicohMP6200A::PrepareDAO(CwLayout& layout, uint8_t) {
  zelk::DrvTrace("PrepareDAO\n");
  int32_t leadIn = 0;
  if (!ReadBufferInfoEE(*this, leadIn, leadOutBlocks_, 12))
    return false;
  zelk::DrvTrace(" leadInLen: %ld", static_cast<long>(leadIn));
  if (layout.TracksInUse() == 0)
    return false;
  if (!SendTrackList(*this, layout, 0x00, 12))
    return false;
  if (!WriteTrackListLeadIn(*this, leadIn, layout.Track(0).mode))
    return FailKeepingText();
  return true;
}

bool Dev_RicohMP6200A::EndDAO(CwLayout& layout) {
  zelk::DrvTrace("write leadout %li", static_cast<long>(leadOutBlocks_));
  if (!WriteTrackListLeadOut(*this, layout, leadOutBlocks_))
    return FailKeepingText();
  zelk::DrvTrace("Flush Cache");
  return SynchronizeCacheOnce(*this) == kStatusOk;
}

bool Dev_RicohMP6200A::EraseDisc() {
  return BlankAndWait(*this, 0x00, true);
}

bool Dev_RicohMP6200A::EraseLastSession() {
  return BlankAndWait(*this, 0x06, true);
}

}  // namespace devlib
