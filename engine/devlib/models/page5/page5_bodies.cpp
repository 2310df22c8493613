/*
 * Builds and sends the SCSI commands with which a recorder class sets page 05, finds the next
 * writable address, writes blocks and closes a session, either track by track or session-at-once
 * from a cue sheet. Parameter lists are assembled in the unit's transfer buffer, which the next
 * ExecCmd sends, so a list has to go out before anything else fills that buffer. The functions
 * with a block descriptor use six-byte mode commands and find the page at byte 12 instead of 8.
 * Failures come back as a status, false or -1.
 */
#include "engine/devlib/models/page5/page5_bodies.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/cue/cue_sheet.h"
#include "engine/devlib/models/page05_fields.h"
#include "platform/clock.h"

namespace devlib {
namespace {

using namespace page05;

constexpr uint8_t kWriteParametersPage = 0x05;
constexpr uint8_t kSpeedPage = 0x31;
// A page length counts the bytes after itself, so it has to agree with the list length: 8 header
// bytes + 2 + 0x32 (50) make the 60 of kTrackList, and 8 + 2 + 0x36 (54) the 64 of kLongList.
constexpr uint8_t kShortPageLength = 0x32;
constexpr uint8_t kLongPageLength = 0x36;
constexpr uint8_t kAudioKind = 4;
constexpr uint8_t kDataTrackMode = 0xC4;
constexpr uint16_t kFastest = 0xFFFF;
constexpr uint16_t kFastestFactor = 99;

// Lengths of the MODE SELECT(10) lists of page 05, and of the area cleared
// before one is built.
constexpr size_t kTrackList = 60;
constexpr size_t kLongList = 64;
constexpr size_t kPageArea = 256;

// MODE SELECT(6) lists of the units that keep a block descriptor: a four-
// byte header, the descriptor, then the page.
constexpr size_t kDescriptorLengthByte = 3;
constexpr size_t kDensityByte = 4;
constexpr size_t kBlockLengthBytes = 9;
// Four header bytes and the eight of the descriptor come first; the same offset serves for
// building lists and for reading MODE SENSE(6) answers.
constexpr size_t kPageAt6 = 12;
constexpr uint8_t kDescriptorBytes = 8;
constexpr size_t kSpeedList = 16;
constexpr size_t kPageList6 = 68;

constexpr uint32_t kTrackInformationBytes = 28;
constexpr size_t kNextWritableByte = 12;
constexpr uint32_t kDiscInformationBytes = 0x22;
constexpr uint32_t kBlock = 2352;
constexpr uint32_t kPregapRun = 10;
constexpr uint32_t kAfterPageMs = 3000;
constexpr uint32_t kAfterSpeedMs = 5000;
constexpr uint32_t kBeforePregapMs = 5000;
constexpr uint32_t kCloseReadyStepSeconds = 20;

std::string Named(std::string_view className, const char* text) {
  return std::string(className) + " :: " + text;
}

// The density code of the block descriptor for a block size.
uint8_t DensityOf(uint16_t blockSize, int16_t trackMode) {
  switch (blockSize) {
    case 2048:
      return trackMode == 2 ? 0x81 : 0x01;
    case 2324:
      return 0x82;
    case 2352:
      return 0x04;
    default:
      return 0x00;
  }
}

// A MODE SELECT(6) list header with one block descriptor of `blockSize`.
void PutDescriptorHeader(uint8_t* list, uint8_t density, uint32_t blockSize) {
  list[kDescriptorLengthByte] = kDescriptorBytes;
  list[kDensityByte] = density;
  PutBE24(list + kBlockLengthBytes, blockSize);
}

// The list must already stand in the transfer buffer. The length has one byte in the command, so a
// list may not exceed 255 bytes; the callers send 16 and 68.
uint16_t ModeSelect6(ScsiDevice& unit, size_t length) {
  const uint8_t cdb[6] = {0x15, 0x10, 0x00, 0x00, static_cast<uint8_t>(length), 0x00};
  return unit.ExecCmd(cdb, static_cast<uint32_t>(length), kDataOut);
}

}  // namespace

bool SendWriteSpeed(ScsiDevice& unit, uint16_t factor, uint16_t kbpsPerFactor) {
  // Factor 8 at the default 177 gives 1416 kB/s. The field has 16 bits, so a larger product is
  // held at 0xFFFF instead of wrapping to a slow speed: 371 * 177 = 65667 becomes 65535.
  const uint32_t write =
      factor == kFastestFactor ? kFastest : std::min<uint32_t>(factor * kbpsPerFactor, kFastest);
  uint8_t cdb[12] = {0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[2], kFastest);  // read speed: the unit's fastest
  PutBE16(&cdb[4], write);
  if (unit.ExecCmd(cdb, 0, kNoData) != kStatusOk)
    return false;
  // Noted after the unit has accepted the command, so a refused speed is not recorded as sent.
  unit.NoteSpeedSent(factor);
  return true;
}

uint16_t TrackSpeedFactor(uint16_t code, uint16_t chosen) {
  if (code == kSpeedUnknown)
    return chosen != 0 ? chosen : kFastestFactor;
  return FactorOfSpeedCode(code);
}

TrackAtOncePage TrackPageOf(uint8_t kind, uint8_t mode, uint8_t track, bool testWrite,
                            uint16_t pauseFrames) {
  TrackAtOncePage page;
  page.testWrite = testWrite;
  page.pauseFrames = pauseFrames;
  // Audio keeps the struct's zero block type and session format. Its track mode has to be cleared,
  // since the struct starts out with the data value 0xC4.
  if (kind == kAudioKind) {
    page.trackMode = 0x00;
    return page;
  }
  page.trackMode = kDataTrackMode;
  // The range check guards the table index; a data track of another mode goes out with block type
  // 0 and session format 0.
  if (mode >= 1 && mode <= 3) {
    static constexpr uint8_t kBlockTypes[] = {8, 10, 12};
    page.blockType = kBlockTypes[mode - 1];
    // Mode 2 gets 0x20 on any track, mode 3 on track 1 alone: mode 3 as track 2 gives block type
    // 12 with session format 0.
    page.sessionFormat = mode == 2 || (mode == 3 && track == 1) ? 0x20 : 0x00;
  }
  return page;
}

uint16_t SendTrackAtOncePage(ScsiDevice& unit, const TrackAtOncePage& page) {
  uint8_t* list = unit.TransferBuffer();
  // The buffer still holds data of earlier commands; the page bytes not set below have to go out
  // as zero.
  std::memset(list, 0, kPageArea);
  uint8_t* p = list + list10::kHeader;
  p[0] = kWriteParametersPage;
  p[1] = kShortPageLength;
  p[2] = static_cast<uint8_t>(kTrackAtOnce | (page.testWrite ? kTestWriteBit : 0));
  p[3] = page.trackMode;
  p[4] = page.blockType;
  p[8] = page.sessionFormat;
  PutBE16(p + 14, page.pauseFrames);
  const uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, kTrackList, 0};
  return unit.ExecCmd(cdb, kTrackList, kDataOut);
}

int32_t ReadNextWritableAddress(ScsiDevice& unit) {
  uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0, 0};
  PutBE16(&cdb[7], kTrackInformationBytes);
  if (unit.ExecCmd(cdb, kTrackInformationBytes, kDataIn) != kStatusOk)
    return -1;
  // An answer too short to hold bytes 12 to 15 counts as unknown, the same as a refused command.
  const auto address = GetBE32At(unit.Received(), kNextWritableByte);
  return address ? static_cast<int32_t>(*address) : -1;
}

int32_t NextWritableAddressInSession(ScsiDevice& unit, int16_t trackCounter,
                                     int32_t rememberedAddress) {
  // With counter 0 no track of the session has been counted yet, so the unit is asked; later calls
  // rely on the caller having kept its address up to date.
  return trackCounter != 0 ? rememberedAddress : ReadNextWritableAddress(unit);
}

uint16_t WriteBlocksOnce(ScsiDevice& unit, uint32_t lba, uint32_t count, uint16_t blockSize) {
  uint8_t cdb[10] = {0x2A, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE16(&cdb[7], count);
  // An absurd product fails the transfer check instead of wrapping round.
  const uint64_t bytes = uint64_t{count} * blockSize;
  return unit.ExecCmd(cdb, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)), kDataOut);
}

uint16_t SynchronizeCache(ScsiDevice& unit) {
  const uint8_t cdb[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return unit.ExecCmd(cdb, 0, kNoData);
}

uint16_t CloseSessionAndWait(ScsiDevice& unit, uint8_t lastTrack) {
  const uint8_t cdb[10] = {0x5B, 0x00, 0x02, 0, 0, lastTrack, 0, 0, 0, 0};
  const uint16_t status = unit.ExecCmd(cdb, 0, kNoData);
  if (status != kStatusOk)
    return status;
  // The unit writes the lead-in and lead-out now and is not ready until it
  // is done; one that never gets there has not closed the disc.
  const uint64_t deadline = platform::NowMs() + uint64_t{kCloseReadyMinutes} * 60 * 1000;
  for (;;) {
    ScsiTarget::SleepSeconds(kCloseReadyStepSeconds);
    const uint16_t ready = unit.TestUnitReady();
    if (ready == kStatusOk || platform::NowMs() >= deadline)
      return ready;
  }
}

// The order is fixed: page 05 selects session-at-once, the cue sheet then describes the disc, and
// pregap blocks can follow only after that. A false return can come after the page or the sheet
// was accepted, and nothing here takes them back.
bool PrepareSessionAtOnce(ScsiDevice& unit, CwLayout& layout, const SessionAtOnceBody& body) {
  zelk::DrvTraceText(Named(body.className, "PrepareDAO\n"));
  if (layout.TracksInUse() == 0)
    return false;
  CwConfig config;
  if (unit.GetConfig(0, config) != kStatusOk)
    return false;
  zelk::DrvTrace("Speed: %d\n", static_cast<int>(config.speed));
  if (body.discInformationAndSpeed) {
    // The answers are not looked at and a failure does not end the preparation; the two reads are
    // made for their effect on the unit.
    for (int i = 0; i < 2; ++i) {
      const uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, kDiscInformationBytes, 0};
      unit.ExecCmd(cdb, kDiscInformationBytes, kDataIn);
    }
  }
  uint8_t* list = unit.TransferBuffer();
  std::memset(list, 0, kPageArea);
  uint8_t* p = list + list10::kHeader;
  p[0] = kWriteParametersPage;
  p[1] = body.longPage ? kLongPageLength : kShortPageLength;
  p[2] = static_cast<uint8_t>(kSessionAtOnce | (config.testWrite != 0 ? kTestWriteBit : 0));
  p[8] = SessionFormatOf(layout.discType);
  const uint8_t length = body.longPage ? kLongList : kTrackList;
  const uint8_t select[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, length, 0};
  // The test-write wish is passed along with the outcome of the page, so a false result stops
  // here, before a cue sheet or a block is sent.
  if (!unit.ConfirmTestWrite(unit.ExecCmd(select, length, kDataOut) == kStatusOk,
                             config.testWrite != 0))
    return false;
  platform::SleepMs(kAfterPageMs);
  if (body.discInformationAndSpeed) {
    // A refused speed is tolerated: the result is dropped and the preparation goes on at whatever
    // speed the unit has.
    SendWriteSpeed(unit, TrackSpeedFactor(config.speed, unit.ChosenSpeed()));
    platform::SleepMs(kAfterSpeedMs);
  }
  // The address itself is not used. The call checks that the unit can name one under the new page.
  if (ReadNextWritableAddress(unit) == -1)
    return false;
  // The sheet is built after the preceding commands are done, because it shares the transfer
  // buffer with the page list.
  uint8_t* sheet = unit.TransferBuffer();
  const size_t entries =
      BuildCueSheet(layout, body.hostPregap ? CueStyle::HostPregap : CueStyle::UnitPregap, sheet);
  zelk::DrvTraceText(Named(body.className, "PrepareDAO\n"));
  TraceCueSheet(sheet, entries);
  // The command carries the sheet's size in bytes, not its number of entries, in a 24-bit field.
  const auto sheetBytes = static_cast<uint32_t>(entries * kCueEntryBytes);
  uint8_t send[10] = {0x5D, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE24(&send[6], sheetBytes);
  if (unit.ExecCmd(send, sheetBytes, kDataOut) != kStatusOk)
    return false;
  if (!body.hostPregap)
    return true;
  platform::SleepMs(kBeforePregapMs);
  // The 150 blocks go out as 15 writes of 10 * 2352 = 23520 bytes. The address is summed as a
  // signed number first, so a start below zero reaches the command in two's complement. A failed
  // run ends the preparation at once.
  for (uint32_t done = 0; done < kFirstPregapBlocks; done += kPregapRun) {
    // Silence, whatever the last command (a buffer reading, say) left there.
    std::memset(unit.TransferBuffer(), 0, kPregapRun * kBlock);
    const auto lba = static_cast<uint32_t>(kFirstPregapStart + static_cast<int32_t>(done));
    if (unit.Write_1(lba, kPregapRun, 0, kBlock) != kStatusOk)
      return false;
  }
  zelk::DrvTrace("PrepareDAO: END\n");
  return true;
}

bool EndSessionAtOnce(ScsiDevice& unit) {
  return SynchronizeCache(unit) == kStatusOk;
}

uint16_t ReadConfigBehindDescriptor(ScsiDevice& unit, uint16_t pause, CwConfig& config,
                                    std::string_view className) {
  const uint8_t page[6] = {0x1A, 0x00, kWriteParametersPage, 0x00, kPageList6, 0x00};
  const uint16_t status = unit.ExecCmd(page, kPageList6, kDataIn);
  zelk::DrvTrace("%s :: GetConfig 1 retval: %d\n", std::string(className).c_str(),
                 static_cast<int>(status));
  if (status != kStatusOk)
    return status;
  const auto answer = unit.Received();
  // The block size comes from the descriptor, ahead of the page. Fields that a short answer does
  // not reach keep the value the caller had in config.
  if (const auto size = GetBE24At(answer, kBlockLengthBytes))
    config.blockSize = static_cast<uint16_t>(*size);
  if (answer.size() > kPageAt6 + 2)
    config.testWrite = (answer[kPageAt6 + 2] & kTestWriteBit) != 0 ? 1 : 0;
  if (answer.size() > 1)
    MediumFieldsFromType(answer[1], config);
  config.pauseSeconds = pause;
  const uint8_t speed[6] = {0x1A, 0x00, kSpeedPage, 0x00, kSpeedList, 0x00};
  const uint16_t speedStatus = unit.ExecCmd(speed, kSpeedList, kDataIn);
  zelk::DrvTrace("%s :: GetConfig 2 retval: %d\n", std::string(className).c_str(),
                 static_cast<int>(speedStatus));
  const auto speedAnswer = unit.Received();
  // The speed is optional: if page 31h is refused or cut short, config.speed stays as the caller
  // passed it and the function still reports success.
  if (speedStatus == kStatusOk && speedAnswer.size() > kPageAt6 + 2) {
    // Read as signed, so 0xFF becomes -1 and falls outside 0 to 2. Both it and code 3 are reported
    // as kSpeedSix, which means a "fastest" setting sent by SendConfigBehindDescriptor does not
    // read back as such.
    const auto code = static_cast<int8_t>(speedAnswer[kPageAt6 + 2]);
    config.speed = code >= 0 && code <= 2 ? static_cast<uint16_t>(code) : kSpeedSix;
  }
  return kStatusOk;
}

uint16_t SendConfigBehindDescriptor(ScsiDevice& unit, uint16_t& pause, const CwConfig& config,
                                    std::string_view className) {
  const uint8_t density = DensityOf(config.blockSize, config.trackMode);
  uint8_t* list = unit.TransferBuffer();
  std::memset(list, 0, kPageList6);
  PutDescriptorHeader(list, density, config.blockSize);
  list[kPageAt6] = kSpeedPage;
  list[kPageAt6 + 1] = 0x02;
  switch (config.speed) {
    case kSpeedSingle:
    case kSpeedDouble:
    case kSpeedQuad:
      list[kPageAt6 + 2] = static_cast<uint8_t>(config.speed);
      break;
    case kSpeedSix:
      list[kPageAt6 + 2] = 3;
      break;
    default:
      list[kPageAt6 + 2] = 0xFF;  // the unit's fastest
      break;
  }
  // The speed status is only traced; page 05 is sent even when the unit refuses page 31h.
  const uint16_t speedStatus = ModeSelect6(unit, kSpeedList);
  zelk::DrvTrace("%s :: SetConfig 1 retval: %d\n", std::string(className).c_str(),
                 static_cast<int>(speedStatus));
  // The same buffer is used again for the second list, so the speed page at byte 12 has to be
  // wiped and the descriptor header put back.
  std::memset(list, 0, kPageList6);
  PutDescriptorHeader(list, density, config.blockSize);
  uint8_t* p = list + kPageAt6;
  p[0] = kWriteParametersPage;
  p[1] = kShortPageLength;
  p[2] = static_cast<uint8_t>(kTrackAtOnce | (config.testWrite != 0 ? kTestWriteBit : 0));
  // The page counts the pause in frames, 75 to a second: 2 seconds become 150.
  PutBE16(p + 14, static_cast<uint32_t>(config.pauseSeconds) * 75);
  // Kept before the list is sent, so the caller's pause changes even if the unit then refuses the
  // page.
  pause = config.pauseSeconds;
  const uint16_t status = ModeSelect6(unit, kPageList6);
  zelk::DrvTrace("%s :: SetConfig 2 ret: %d\n", std::string(className).c_str(),
                 static_cast<int>(status));
  return unit.ConfirmTestWrite(status, config.testWrite != 0);
}

uint16_t SendTrackPageBehindDescriptor(ScsiDevice& unit, uint8_t kind, uint8_t mode, uint8_t track,
                                       std::string_view className) {
  unit.RezeroUnit();
  CwConfig config;
  // Without the test-write state the page could turn a simulation into a
  // real write.
  const uint16_t read = unit.GetConfig(0, config);
  if (read != kStatusOk)
    return read;
  // The pause argument is 0 because this function takes just the other fields from the result and
  // writes kPauseFrames into the page itself.
  const TrackAtOncePage fields = TrackPageOf(kind, mode, track, config.testWrite != 0, 0);
  // The descriptor announces user data sizes: audio 2352, mode 3 2324, and modes 1 and 2 both
  // 2048.
  const uint32_t blockSize = kind == kAudioKind ? 2352 : mode == 3 ? 2324 : 2048;
  uint8_t* list = unit.TransferBuffer();
  std::memset(list, 0, kPageList6);
  PutDescriptorHeader(list, 0, blockSize);
  uint8_t* p = list + kPageAt6;
  p[0] = kWriteParametersPage;
  p[1] = kShortPageLength;
  p[2] = static_cast<uint8_t>(kTrackAtOnce | (fields.testWrite ? kTestWriteBit : 0));
  p[3] = fields.trackMode;
  p[4] = fields.blockType;
  p[8] = fields.sessionFormat;
  PutBE16(p + 14, kPauseFrames);
  // The result is held back while the address is read, since that command replaces the unit's
  // status.
  const uint16_t selected = ModeSelect6(unit, kPageList6);
  const int32_t next = ReadNextWritableAddress(unit);
  const uint16_t status = unit.GetStatus();
  // Traces the address one signed byte at a time, highest first: 300 (0x0000012C) appears as 0, 0,
  // 1, 44, and an unknown address as -1 four times.
  for (int shift = 24; shift >= 0; shift -= 8) {
    zelk::DrvTrace("%s :: WriteTrack NextAdr: %d\n", std::string(className).c_str(),
                   static_cast<int>(static_cast<int8_t>(static_cast<uint32_t>(next) >> shift)));
  }
  // The refused page takes precedence, so a later success of READ TRACK INFORMATION cannot hide
  // it. The address is not judged here, so a -1 from a short answer alone does not fail the track.
  if (selected != kStatusOk)
    return selected;
  return status != kStatusOk ? status : unit.ConfirmTestWrite(kStatusOk, fields.testWrite);
}

}  // namespace devlib
