/*
 * Supplies the command bodies that several SCSI recorder classes build on: speed, audio reading,
 * disc and track questions, mode selects, the cue sheet, closing, and the session table. Lists and
 * answers pass through the one transfer buffer, so a body fills it right before its command and
 * reads Received() before the next. The factor in speed_ links SetSpeed, SetSpeedOfCode and the
 * configuration the derived classes report. Some bodies, such as WriteSilence and PrepareRawWrite,
 * call virtual methods and so depend on the derived class's own Write_1, GetConfig and
 * FirstWriteAdress.
 */
#include "engine/devlib/models/yamaha/scsi_cue_recorder.h"

#include <algorithm>
#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/cue/cue_recorder.h"
#include "engine/devlib/models/page05_fields.h"
#include "platform/clock.h"

namespace devlib {
namespace {

constexpr uint32_t kBlock = 2352;
constexpr uint32_t kDiscInformationLength = 34;
constexpr uint32_t kTrackInformationLength = 28;
constexpr size_t kNextWritableField = 12;
constexpr uint8_t kIllegalModeForTrack = 0x64;
constexpr int32_t kBlankDiscPregap = -150;
constexpr uint32_t kCloseReadyStepSeconds = 20;
constexpr uint32_t kMsPerMinute = 60 * 1000;
constexpr uint32_t kFullTocLength = 400;
constexpr size_t kFullTocDescriptor = 11;

// The raw list: the mode header, a block descriptor of 2368-byte blocks and
// page 05 for raw writing with sub-channel.
constexpr uint32_t kRawList = 68;
constexpr uint32_t kRawBlock = 2368;
constexpr uint8_t kRawPageLength = 0x36;
constexpr uint8_t kRawWriteType = 0x03;
constexpr uint8_t kRawBlockType = 7;
// Offsets from the next writable address; when that is 0, the blocks go to -148, -147 and -146.
constexpr int32_t kRawLeadBlocks[] = {-148, -147, -146};

}  // namespace

void ReadMediumFlags(uint8_t mediumType, uint8_t descriptorByte, CwConfig& config) {
  config.mediumFlags[0] = (mediumType >> 7) & 1;
  config.mediumFlags[1] = (mediumType >> 2) & 1;
  // The only inverted flag: it is 1 when bit 2 of the byte is clear.
  config.mediumFlags[2] = ((descriptorByte >> 2) & 1) ^ 1;
  config.mediumFlags[3] = (mediumType >> 6) & 1;
  const int twoBits = mediumType & 0x03;
  // Reads the two low bits as a signed number: 0 and 1 stay, 2 becomes -2 and 3 becomes -1.
  config.trackMode = static_cast<int16_t>(twoBits >= 2 ? twoBits - 4 : twoBits);
}

ScsiCueRecorder::ScsiCueRecorder(zelk::AspiManager& manager, std::string_view traceName,
                                 const int32_t* speeds, uint8_t readCdFlags)
    : ScsiDevice(manager), traceName_(traceName), speeds_(speeds), readCdFlags_(readCdFlags) {}

std::string ScsiCueRecorder::Trace(std::string_view text) const {
  return std::string(traceName_) + " :: " + std::string(text);
}

bool ScsiCueRecorder::SetSpeed(uint16_t factor) {
  // A refused factor leaves speed_ as it was. An accepted one is kept before the unit is asked, so
  // it stays even if the unit then rejects the command.
  if (!ChooseSpeed(factor))
    return false;
  speed_ = factor;
  return SetCdSpeed(factor);
}

uint16_t ScsiCueRecorder::SetSpeedOfCode(uint16_t code) {
  // The factor already chosen takes part in the conversion, so a configuration's code alone does
  // not decide the speed. SetSpeed then records the result as the chosen speed as well.
  speed_ = CueRecorder::SpeedFactor(SetConfigBody::S1, code, ChosenSpeed());
  return SetSpeed(speed_) ? kStatusOk : kStatusFailed;
}

uint16_t ScsiCueRecorder::ReadCDDA(uint32_t lba, uint16_t count, uint32_t) {
  uint8_t cdb[12] = {0xBE, 0x00, 0, 0, 0, 0, 0, 0, 0, readCdFlags_, 0x00, 0x00};
  PutBE32(&cdb[2], lba);
  PutBE24(&cdb[6], count);
  return ToleratingRecovered(ExecCmd(cdb, BlockBytes(count, kBlock), kDataIn));
}

uint16_t ScsiCueRecorder::Fail(const std::string& text) {
  SetErrorText(text);
  SetStatus(kStatusFailed);
  return kStatusFailed;
}

// Neither answer is parsed; callers use the status alone. The second answer takes the first one's
// place, so Received() afterwards shows the track information.
uint16_t ScsiCueRecorder::ReadDiscAndTrackInformation(bool traced) {
  if (traced)
    zelk::DrvTraceText(Trace("WriteTrack: READ DISC INFORMATION\n"));
  uint8_t info[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&info[7], kDiscInformationLength);
  if (ExecCmd(info, kDiscInformationLength, kDataIn) != kStatusOk)
    return GetStatus();
  if (traced)
    zelk::DrvTraceText(Trace("WriteTrack: READ TRACK INFORMATION\n"));
  // Byte 1 says that the address is a track number, and FFh in the last address byte names the
  // invisible track.
  uint8_t track[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0, 0};
  PutBE16(&track[7], kTrackInformationLength);
  return ExecCmd(track, kTrackInformationLength, kDataIn);
}

int32_t ScsiCueRecorder::NextWritableAddress(bool discInformationFirst, bool blankAsZero) {
  if (TestUnitReady() != kStatusOk)
    return -1;
  if (discInformationFirst) {
    zelk::DrvTraceText(Trace("FirstWriteAdress: 1\n"));
    uint8_t info[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    PutBE16(&info[7], kDiscInformationLength);
    // The status is ignored on purpose of the flow: the track question below decides the result on
    // its own.
    ExecCmd(info, kDiscInformationLength, kDataIn);
    zelk::DrvTraceText(Trace("FirstWriteAdress: 2\n"));
  }
  uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, 0xFF, 0, 0, 0, 0};
  PutBE16(&cdb[7], kTrackInformationLength);
  if (ExecCmd(cdb, kTrackInformationLength, kDataIn) != kStatusOk) {
    if (discInformationFirst)
      zelk::DrvTraceText(Trace("FirstWriteAdress: 4\n"));
    // Sense code 64h means the medium does not allow the question, which yields address 0; any
    // other failure yields -1.
    return SenseAsc() == kIllegalModeForTrack ? 0 : -1;
  }
  const auto next = GetBE32At(Received(), kNextWritableField);
  if (!next)
    return -1;
  // Addresses before block 0 arrive in two's complement, so FFFFFF6Ah becomes -150.
  const auto address = static_cast<int32_t>(*next);
  if (discInformationFirst) {
    zelk::DrvTraceText(Trace("FirstWriteAdress: 3\n"));
    zelk::DrvTraceText(Trace("FirstWriteAdress: " + std::to_string(address) + "\n"));
  }
  // With blankAsZero false a blank disc can return -150, so a caller that treats every negative
  // value as failure needs the mapping.
  return blankAsZero && address == kBlankDiscPregap ? 0 : address;
}

// The length field is a single byte, so a list may not exceed 255 bytes. The list must already
// stand in the transfer buffer.
uint16_t ScsiCueRecorder::ModeSelect6(uint32_t length, bool pageFormat) {
  const uint8_t cdb[6] = {
      0x15, static_cast<uint8_t>(pageFormat ? 0x10 : 0x00), 0, 0, static_cast<uint8_t>(length), 0};
  return ExecCmd(cdb, length, kDataOut);
}

// Takes lists up to 65535 bytes, and always declares the page format in byte 1.
uint16_t ScsiCueRecorder::ModeSelect10(uint32_t length) {
  uint8_t cdb[10] = {0x55, 0x10, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], length);
  return ExecCmd(cdb, length, kDataOut);
}

bool ScsiCueRecorder::SendCueSheet(const CwLayout& layout, CueStyle style) {
  uint8_t* sheet = TransferBuffer();
  // The sheet is built directly in the transfer buffer, so no other command may come between this
  // and the send below.
  const size_t entries = BuildCueSheet(layout, style, sheet);
  zelk::DrvTrace("Dev_Yamaha400 :: PrepareDAO");
  TraceCueSheet(sheet, entries);
  const auto length = static_cast<uint32_t>(entries * kCueEntryBytes);
  uint8_t cdb[10] = {0x5D, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE24(&cdb[6], length);
  return ExecCmd(cdb, length, kDataOut) == kStatusOk;
}

// The run must not be 0, or the loop would not end, and blocks should be a multiple of it, since
// each call writes a whole run. 150 blocks in runs of 10 make 15 writes. One run of 2352-byte
// blocks must fit in the transfer buffer.
bool ScsiCueRecorder::WriteSilence(int32_t first, uint32_t blocks, uint32_t run) {
  for (uint32_t done = 0; done < blocks; done += run) {
    // Silence, whatever the last command left in the buffer.
    std::memset(TransferBuffer(), 0, run * kBlock);
    // The sum is made signed and then passed as its 32-bit pattern: -150 + 10 is -140, sent as
    // FFFFFF74h.
    const auto lba = static_cast<uint32_t>(first + static_cast<int32_t>(done));
    if (Write_1(lba, run, 0, kBlock) != kStatusOk)
      return false;
  }
  return true;
}

bool ScsiCueRecorder::WaitUntilReady(uint32_t stepSeconds) {
  // Widened to 64 bits before multiplying; ten minutes are 600000 ms.
  const uint64_t deadline = platform::NowMs() + uint64_t{kScsiReadyMinutes} * kMsPerMinute;
  do {
    // The sleep comes before the first test, so even a unit that is ready at once costs one step.
    // The deadline is checked after a test, so the wait can run past it by about a step.
    SleepSeconds(stepSeconds);
    if (TestUnitReady() == kStatusOk)
      return true;
  } while (platform::NowMs() < deadline);
  // GetErrorText() is read while the text is put together, before Fail replaces it, so the last
  // answer of the unit survives in the message.
  Fail("Unit not ready after " + std::to_string(kScsiReadyMinutes) + " minutes: " + GetErrorText());
  return false;
}

// The unit closes the session in the background; it is done when it answers
// TEST UNIT READY again.
uint16_t ScsiCueRecorder::CloseImmediatelyAndWait() {
  const uint8_t cdb[10] = {0x5B, 0x01, 0x02, 0, 0, 0, 0, 0, 0, 0};
  // With the immediate bit, a good status says only that the close was accepted. A refusal returns
  // at once, without any wait.
  const uint16_t status = ExecCmd(cdb, 0, kNoData);
  if (status != kStatusOk)
    return status;
  return WaitUntilReady(kCloseReadyStepSeconds) ? kStatusOk : kStatusFailed;
}

uint16_t ScsiCueRecorder::SendWrite(uint8_t cdbLength, const uint8_t* cdb, uint32_t bytes) {
  return WriteRunResendingLongWrite(*this, cdbLength, cdb, bytes);
}

bool ScsiCueRecorder::BlankTrackOne() {
  // The immediate bit is not set in byte 1, so the command returns when the blanking has ended and
  // its status covers the whole job.
  const uint8_t cdb[12] = {0xA1, 0x02, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

bool ScsiCueRecorder::ReserveTrack(uint32_t blocks) {
  uint8_t cdb[10] = {0x53, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The size fills bytes 5 to 8, which is not the usual place of a block address.
  PutBE32(&cdb[5], blocks);
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

bool ScsiCueRecorder::PrepareRawWrite() {
  CwConfig scratch;
  // Gives the current test-write setting, and must run before the list is built in the same
  // buffer.
  if (GetConfig(0, scratch) != kStatusOk)
    return false;
  uint8_t* list = TransferBuffer();
  std::memset(list, 0, kRawList);
  list[3] = 8;
  // 2368 is 2352 bytes of audio plus 16 of sub-channel.
  PutBE24(&list[9], kRawBlock);
  list[12] = 0x05;
  list[13] = kRawPageLength;
  list[14] = static_cast<uint8_t>(kRawWriteType | (scratch.testWrite ? page05::kTestWriteBit : 0));
  list[16] = kRawBlockType;
  if (ConfirmTestWrite(ModeSelect6(kRawList, true), scratch.testWrite != 0) != kStatusOk)
    return false;
  // Asked after the raw page is set. A negative answer ends the preparation, so a blank disc
  // passes only where FirstWriteAdress maps its pregap start to 0.
  const int32_t next = FirstWriteAdress(0, 0, 0, 0);
  if (next < 0)
    return false;
  rememberedAddress_ = next - 150;
  for (int32_t offset : kRawLeadBlocks) {
    // Cleared for each block, because the preceding command may have changed the buffer.
    std::memset(TransferBuffer(), 0, kBlock);
    if (Write_1(static_cast<uint32_t>(next + offset), 1, 1, kBlock) != kStatusOk)
      return false;
  }
  return true;
}

uint16_t ScsiCueRecorder::SelectTrack(uint8_t track) {
  uint8_t cdb[10] = {0x52, 0x01, 0, 0, 0, track, 0, 0, 0, 0};
  PutBE16(&cdb[7], kTrackInformationLength);
  const uint16_t status = ExecCmd(cdb, kTrackInformationLength, kDataIn);
  // With sense code 64h the call succeeds but selectedTrack_ keeps what it held before.
  if (status != kStatusOk)
    return SenseAsc() == kIllegalModeForTrack ? kStatusOk : status;
  // Zero filled, so a short answer gives zeros in the record rather than a read past its end.
  uint8_t answer[kTrackInformationLength] = {};
  const auto received = Received();
  std::memcpy(answer, received.data(), std::min<size_t>(received.size(), sizeof answer));
  std::memset(selectedTrack_, 0, sizeof selectedTrack_);
  selectedTrack_[kSelectedLastTrack] = answer[2];
  // Start, length and the field at 16 are copied as raw bytes and stay big-endian in the record.
  std::memcpy(&selectedTrack_[kSelectedStart], &answer[8], 4);
  std::memcpy(&selectedTrack_[kSelectedLength], &answer[24], 4);
  // Audio (no data bit in the track mode) or the data mode of a data track.
  selectedTrack_[kSelectedFlags] = (answer[5] & 0x04) == 0 ? 0x0F : answer[6] & 0x03;
  std::memcpy(&selectedTrack_[kSelectedField32], &answer[16], 4);
  return kStatusOk;
}

bool ScsiCueRecorder::ReadSessionTable(CwLayout& layout) {
  const int sessions = GetSessionCount();
  std::memset(TransferBuffer(), 0, kFullTocLength);
  uint8_t cdb[10] = {0x43, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], kFullTocLength);
  if (ExecCmd(cdb, kFullTocLength, kDataIn) != kStatusOk)
    return true;
  const auto answer = Received();
  if (answer.size() < 4)
    return true;
  // The length in the header does not count its own two bytes: 46 gives an end of 48, room for
  // four descriptors of 11 bytes after the 4-byte header. It is cut to what was received, so a
  // longer table is read only in part.
  const size_t tocEnd = std::min<size_t>(GetBE16(answer.data()) + 2u, answer.size());
  for (int session = 1; session <= sessions; ++session) {
    int first = -1;
    int last = -1;
    for (size_t at = 4; at + kFullTocDescriptor <= tocEnd; at += kFullTocDescriptor) {
      const uint8_t* d = &answer[at];
      // Keeps this session's lead-in entries: the upper half of byte 1 must be 1 and the track
      // number in byte 2 must be 0.
      if (d[0] != session || (d[1] >> 4) != 1 || d[2] != 0)
        continue;
      // In these two points byte 8 carries a track number instead of a minute.
      if (d[3] == 0xA0)
        first = d[8];
      else if (d[3] == 0xA1)
        last = d[8];
    }
    // A session without both points assigns nothing: first stays -1 and fails the test, or last
    // stays -1 and ends the loop. Tracks count from 1, the layout from 0.
    for (int track = first; first >= 1 && track <= last; ++track)
      layout.Track(track - 1).session = static_cast<uint16_t>(session);
  }
  return true;
}

}  // namespace devlib
