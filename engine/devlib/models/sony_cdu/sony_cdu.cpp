/*
 * Drives these recorders through one block of mode pages, the image, which is read into the
 * transfer buffer, edited in place and sent back whole. SetConfig depends on the GetConfig before
 * it to leave a fresh image there, and EditImage is the step that the CDU926 replaces. A track is
 * prepared with two such rounds, opened with F5, filled by E1 writes and closed with F0, and F1
 * does the fixation. The 948S numbers its tracks with its own trackCounter_ and lets testWrite_
 * decide whether Flush sends F0 and Fixation sends F1.
 */
#include "engine/devlib/models/sony_cdu/sony_cdu.h"

#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/models/shared_bodies.h"
#include "platform/clock.h"

namespace devlib {
namespace {

namespace im = sony_image;

constexpr int32_t kTo4[] = {1, 2, 4, 0};
constexpr int32_t kTo6[] = {1, 2, 4, 6, 0};

constexpr uint8_t kAudioKind = 4;
constexpr uint32_t kAudioBlock = 2352;
// Byte 150: the speed codes of single, double, quadruple and six-fold speed.
constexpr uint8_t kImageSingle = 0;
constexpr uint8_t kImageDouble = 1;
constexpr uint8_t kImageQuad = 3;
constexpr uint8_t kImageSix = 0xFF;

// The factor of the image's speed byte; any byte the table lacks is single
// speed, as the units take it.
uint16_t FactorOfImageSpeed(uint8_t speed) {
  switch (speed) {
    case kImageDouble:
      return 2;
    case kImageQuad:
      return 4;
    case kImageSix:
      return 6;
    default:
      return 1;
  }
}
// Bits 6-7 of byte 96 at 10b: the unit keeps the track's data type as it is.
constexpr uint8_t kRecordingStateMask = 0xC0;
constexpr uint8_t kDataTypeFixed = 0x80;
constexpr uint8_t kNewTrackFlags = 0xC0;

// The data type byte and block length of a data track of each mode.
struct DataTrack {
  uint8_t dataType;
  uint16_t blockSize;
};
constexpr DataTrack kDataTracks[] = {{0x10, 2048}, {0x11, 2048}, {0x12, 2324}};

constexpr uint8_t kFreeSpacePage = 0x22;
constexpr uint32_t kFreeSpaceBytes = 44;
constexpr size_t kLeadOutTime = 25;
// A lead-out beyond this many blocks is taken as an unusable answer and counted as 0.
constexpr int32_t kMostBlocks = 400000;

// The unit closes a track on its own after F0; it is asked again this often.
constexpr uint32_t kTrackCloseSettleMs = 10000;
constexpr uint32_t kTrackClosePollSeconds = 20;

}  // namespace

const int32_t* Dev_SonyCDU920::GetWriteSpeeds() {
  return RegistryWriteSpeedsOr(kTo4);
}

uint16_t Dev_SonyCDU920::Fail(const std::string& text) {
  SetErrorText(text);
  SetStatus(kStatusFailed);
  return kStatusFailed;
}

uint16_t Dev_SonyCDU920::ReadImage() {
  // MODE SENSE(6) for page 3Fh, all pages. The allocation length is a single byte, so the image
  // cannot grow beyond 255 bytes in this form.
  const uint8_t cdb[6] = {0x1A, 0x00, 0x3F, 0x00, im::kBytes, 0x00};
  const uint16_t status = ExecCmd(cdb, im::kBytes, kDataIn);
  if (status != kStatusOk)
    return status;
  // Every field is read from and written back into the whole image; a short
  // answer would leave old bytes of the buffer in it.
  if (Received().size() < im::kBytes)
    return Fail("Sony CDU: the unit sent " + std::to_string(Received().size()) + " of " +
                std::to_string(im::kBytes) + " bytes of its mode pages");
  return kStatusOk;
}

void Dev_SonyCDU920::ConfigFromImage(CwConfig& config) {
  const uint8_t* image = TransferBuffer();
  config.speed = SpeedCodeOfFactor(FactorOfImageSpeed(image[im::kSpeed]));
  config.testWrite = (image[im::kTestWrite] & im::kTestWriteBit) != 0 ? 1 : 0;
  config.blockSize = static_cast<uint16_t>(GetBE24(&image[im::kBlockLength]));
  config.dataForm = 0;
  // The four address bytes are copied in the unit's big-endian order, and FirstWriteAdress decodes
  // them from there with GetBE32.
  std::memcpy(&config.trackBytes[1], &image[im::kNextWritable], 4);
  config.trackBytes[kTrackNumberByte] = image[im::kTrackNumber];
  config.trackBytes[6] = image[im::kTrackFlags];
  config.trackBytes[7] = image[im::kTrackMode];
  // The shift is done on a signed byte and keeps its sign: 40h becomes 1, while 80h becomes -2,
  // stored as FEh, and C0h becomes FFh.
  config.trackBytes[8] = static_cast<uint8_t>(static_cast<int8_t>(image[im::kRecordingState]) >> 6);
  config.trackBytes[9] = image[im::kDataTypeOption];
  config.trackBytes[10] = image[im::kTrackEntry];
  config.trackBytes[11] = image[im::kTrackOption];
  config.trackBytes[12] = image[im::kDataType];
  config.trackMode = static_cast<int8_t>(image[im::kTrackMode]);
  config.pauseSeconds = 2;
}

uint16_t Dev_SonyCDU920::ReadConfig(int, CwConfig& config) {
  const uint16_t status = ReadImage();
  if (status != kStatusOk)
    return status;
  ConfigFromImage(config);
  return kStatusOk;
}

void Dev_SonyCDU920::EditImage(const CwConfig& config, int flag) {
  uint8_t* image = TransferBuffer();
  // MODE SELECT reserves this field, so the length the unit reported must not be sent back in it.
  image[im::kModeDataLength] = 0;
  // A code other than single or double falls to quadruple, the fastest in this unit's list, so a
  // configured six-fold speed is sent as 4x.
  image[im::kSpeed] = config.speed == kSpeedSingle   ? kImageSingle
                      : config.speed == kSpeedDouble ? kImageDouble
                                                     : kImageQuad;
  image[im::kTestWrite] = static_cast<uint8_t>((image[im::kTestWrite] & ~im::kTestWriteBit) |
                                               (config.testWrite ? im::kTestWriteBit : 0));
  // Of the track fields, a nonzero flag changes only the announced number. With zero the data type
  // goes in, unless the top bits of the recording state read 10b, when the unit's own values are
  // left in the image.
  if (flag != 0) {
    image[im::kAnnouncedTrack] = config.trackBytes[kTrackNumberByte];
  } else if ((image[im::kRecordingState] & kRecordingStateMask) != kDataTypeFixed) {
    image[im::kTrackOption] = config.trackBytes[11];
    image[im::kDataType] = config.trackBytes[12];
    image[im::kDataTypeOption] = 0;
  }
  std::memset(&image[im::kDescriptor], 0, 5);
  PutBE24(&image[im::kBlockLength], config.blockSize);
}

uint16_t Dev_SonyCDU920::SendImage() {
  const uint8_t cdb[6] = {0x15, 0x10, 0x00, 0x00, im::kBytes, 0x00};
  return ExecCmd(cdb, im::kBytes, kDataOut);
}

uint16_t Dev_SonyCDU920::SetConfig(const CwConfig& config, int flag) {
  CwConfig current;
  // What matters here is the image this leaves in the transfer buffer, which EditImage then
  // changes; fields it does not touch go back as the unit sent them.
  const uint16_t status = GetConfig(0, current);
  if (status != kStatusOk)
    return status;
  EditImage(config, flag);
  // Taken from the edited image, not from config, so that the noted speed is the one sent: a
  // request for 6x on the CDU920 is noted as 4. It is read before SendImage, while the buffer
  // still holds the edited image.
  const uint16_t factor = FactorOfImageSpeed(TransferBuffer()[im::kSpeed]);
  const uint16_t sent = SendImage();
  if (sent == kStatusOk)
    NoteSpeedSent(factor);
  return ConfirmTestWrite(sent, config.testWrite != 0);
}

int32_t Dev_SonyCDU920::FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) {
  CwConfig config;
  // Without the image there is no address; the record's zeros would name one.
  if (GetConfig(0, config) != kStatusOk)
    return -1;
  return static_cast<int32_t>(GetBE32(&config.trackBytes[1]));
}

// The track is first announced with flag 1 and the image read again, so that the second edit
// starts from what the unit then reports. The second SetConfig sends the data type and block
// length, and its status alone is returned.
uint16_t Dev_SonyCDU920::PrepareTrack(uint8_t kind, uint8_t mode, uint8_t track) {
  CwConfig config;
  GetConfig(0, config);
  config.trackBytes[kTrackNumberByte] = track;
  SetConfig(config, 1);
  GetConfig(0, config);
  config.trackBytes[6] = kNewTrackFlags;
  config.trackBytes[7] = 0;
  config.trackBytes[9] = 0;
  config.trackBytes[10] = track;
  if (kind == kAudioKind) {
    config.trackBytes[12] = 0;
    config.blockSize = kAudioBlock;
  } else if (mode >= 1 && mode <= 3) {
    // Mode 2 gives type 11h and 2048-byte blocks. A data track of a mode outside 1 to 3 skips this
    // and keeps the type and block length just read from the unit.
    config.trackBytes[12] = kDataTracks[mode - 1].dataType;
    config.blockSize = kDataTracks[mode - 1].blockSize;
  }
  return SetConfig(config, 0);
}

uint16_t Dev_SonyCDU920::SendF5(uint8_t track) {
  const uint8_t cdb[10] = {0xF5, 0, 0, 0, 0, track, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t Dev_SonyCDU920::SendF0(uint8_t track) {
  const uint8_t cdb[10] = {0xF0, 0, 0, 0, 0, track, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t Dev_SonyCDU920::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                    uint32_t, int32_t, uint8_t) {
  const uint16_t status = PrepareTrack(kind, mode, track);
  if (status != kStatusOk)
    return status;
  return SendF5(track);
}

uint16_t Dev_SonyCDU920::Write_1(uint32_t, uint32_t count, uint8_t, uint16_t blockSize) {
  if (SimulationUnconfirmed())
    return kStatusFailed;
  // The unit writes where it stands; the command carries only the bytes.
  const uint32_t bytes = BlockBytes(count, blockSize);
  uint8_t cdb[10] = {0xE1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The length field has 24 bits: ten blocks of 2352 bytes are 23520, sent as 00 5B E0.
  PutBE24(&cdb[1], bytes);
  return WriteRunResendingLongWrite(*this, sizeof cdb, cdb, bytes);
}

uint16_t Dev_SonyCDU920::Flush(uint8_t, uint8_t, uint8_t track, uint32_t, uint8_t, uint8_t) {
  return SendF0(track);
}

uint16_t Dev_SonyCDU920::Fixation(uint8_t kind, uint8_t, int32_t multisession, int32_t) {
  const uint8_t cdb[10] = {
      0xF1, 0, kind, 0, 0, 0, 0, 0, static_cast<uint8_t>(multisession != 0 ? 1 : 0), 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t Dev_SonyCDU920::ReadCDDA(uint32_t lba, uint16_t count, uint32_t) {
  zelk::DrvTrace("ReadCDDA( 0xD8, %li, %li )", static_cast<long>(lba), static_cast<long>(count));
  return ReadCdda12(0xD8, lba, count);
}

uint32_t Dev_SonyCDU920::GetFreeBlocks() {
  // Fetched first because it may read the image into the same transfer buffer, which would
  // overwrite the page 22h answer below.
  const int32_t first = FirstWriteAdress(0, 0, 0, 0);
  if (first == -1)
    return 0;
  const uint8_t cdb[6] = {0x1A, 0x00, kFreeSpacePage, 0x00, kFreeSpaceBytes, 0x00};
  if (ExecCmd(cdb, kFreeSpaceBytes, kDataIn) != kStatusOk)
    return 0;
  const auto answer = Received();
  if (answer.size() < kLeadOutTime + 3)
    return 0;
  for (int i = 0; i < 4; ++i)
    zelk::DrvTrace("%d: %02x\n", i, static_cast<int>(static_cast<int8_t>(answer[24 + i])));
  int32_t leadOut =
      MsfToLba(answer[kLeadOutTime], answer[kLeadOutTime + 1], answer[kLeadOutTime + 2]);
  if (leadOut < 0 || leadOut > kMostBlocks)
    leadOut = 0;
  // With the lead-out at block 332850 and the next address at 100000, 232850 blocks are free; a
  // lead-out at or below the address gives 0, not a wrapped unsigned number.
  return leadOut > first ? static_cast<uint32_t>(leadOut - first) : 0;
}

uint16_t Dev_SonyCDU920::SendVendorF6(uint8_t value) {
  const uint8_t cdb[6] = {0xF6, 0, 0, 0, 0, value};
  return ExecCmd(cdb, 0, kNoData);
}

const int32_t* Dev_SonyCDU926::GetWriteSpeeds() {
  return kTo6;
}

void Dev_SonyCDU926::EditImage(const CwConfig& config, int flag) {
  uint8_t* image = TransferBuffer();
  const uint8_t header[4] = {0, 0, 0, 8};
  std::memcpy(image, header, sizeof header);
  image[im::kSpeed] = config.speed == kSpeedSingle   ? kImageSingle
                      : config.speed == kSpeedDouble ? kImageDouble
                      : config.speed == kSpeedSix    ? kImageSix
                                                     : kImageQuad;
  image[im::kTestWrite] = static_cast<uint8_t>((image[im::kTestWrite] & ~im::kTestWriteBit) |
                                               (config.testWrite ? im::kTestWriteBit : 0));
  // With flag 0 the type fields change only for a track not yet behind the first open one: with
  // first open 3, track 3 or 4 is edited and track 2 keeps the unit's values.
  if (flag != 0) {
    image[im::kAnnouncedTrack] = config.trackBytes[kTrackNumberByte];
  } else if (static_cast<int8_t>(config.trackBytes[kTrackNumberByte]) >=
             static_cast<int8_t>(image[im::kFirstOpenTrack])) {
    image[im::kDataTypeOption] = 0;
    image[im::kDataType] = config.trackBytes[12];
  }
  // The block length occupies the last three bytes of the eight-byte descriptor, so it has to be
  // written after this clearing.
  std::memset(&image[im::kDescriptor], 0, 8);
  PutBE24(&image[im::kBlockLength], config.blockSize);
}

uint16_t Dev_Sony948S::ReadConfig(int which, CwConfig& config) {
  const uint16_t status = Dev_SonyCDU920::ReadConfig(which, config);
  zelk::DrvTrace("Dev_Sony948S :: GetConfig1 retval: %d", static_cast<int>(status));
  return status;
}

uint16_t Dev_Sony948S::SetConfig(const CwConfig& config, int flag) {
  CwConfig current;
  const uint16_t read = GetConfig(0, current);
  if (read != kStatusOk) {
    zelk::DrvTrace("Dev_Sony948S :: SetConfig1 retval: %d", 1);
    // What the buffer holds now is no image of this unit's; sent back it
    // would set whatever those bytes say.
    return read;
  }
  EditImage(config, flag);
  const uint16_t status = ConfirmTestWrite(SendImage(), config.testWrite != 0);
  // Stored whatever the send's status, so WriteTrack, Flush and Fixation follow the mode last
  // asked for; a failed read above leaves the old value.
  testWrite_ = config.testWrite != 0 ? 1 : 0;
  zelk::DrvTrace("Dev_Sony948S :: SetConfig2 retval: %d", static_cast<int>(status));
  return status;
}

int32_t Dev_Sony948S::FirstWriteAdress(uint8_t kind, uint8_t mode, uint32_t length, uint8_t flags) {
  zelk::DrvTrace("Dev_Sony948S :: FirstWriteAdress1 \n");
  const int32_t address = Dev_SonyCDU920::FirstWriteAdress(kind, mode, length, flags);
  // -1 is the unit (or the image) saying there is no address at all.
  return address < 0 && address != -1 ? 0 : address;
}

uint16_t Dev_Sony948S::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                  uint32_t, int32_t, uint8_t) {
  RezeroUnit();
  // The unit opens the track even when it did not take the last image; the
  // refusal is still this call's answer.
  const uint16_t prepared = PrepareTrack(kind, mode, track);
  // A simulated track is not closed, so the number to open stays at 1 instead of moving on. The
  // track argument goes into the image, while F5 carries this counter.
  if (testWrite_ != 0)
    trackCounter_ = 1;
  const uint16_t status = SendF5(trackCounter_);
  return status != kStatusOk ? status : prepared;
}

bool Dev_Sony948S::WaitForClosedTrack() {
  platform::SleepMs(kTrackCloseSettleMs);
  const uint64_t deadline = platform::NowMs() + uint64_t{kTrackCloseReadyMinutes} * 60 * 1000;
  while (TestUnitReady() != kStatusOk) {
    if (platform::NowMs() >= deadline) {
      Fail("Dev_Sony948S :: Flush: the unit is still not ready " +
           std::to_string(kTrackCloseReadyMinutes) + " minutes after closing the track");
      return false;
    }
    SleepSeconds(kTrackClosePollSeconds);
  }
  return true;
}

uint16_t Dev_Sony948S::Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  if (testWrite_ != 0) {
    // A simulated track is not closed: the unit drops it when rezeroed, in
    // either length of the command.
    trackCounter_ = 1;
    // Both lengths are sent even if the first succeeds, and one success is enough.
    const bool sixBytes = RezeroUnit();
    const uint8_t tenBytes[10] = {0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const bool tenTaken = ExecCmd(tenBytes, 0, kNoData) == kStatusOk;
    if (!sixBytes && !tenTaken)
      return kStatusFailed;
  } else {
    const uint16_t status = SendF0(trackCounter_);
    // Advances even when F0 fails, so the next track opens under the following number.
    ++trackCounter_;
    if (status != kStatusOk)
      return status;
  }
  return WaitForClosedTrack() ? kStatusOk : kStatusFailed;
}

uint16_t Dev_Sony948S::Fixation(uint8_t kind, uint8_t mode, int32_t multisession, int32_t track) {
  uint16_t status = kStatusOk;
  if (testWrite_ == 0)
    status = Dev_SonyCDU920::Fixation(kind, mode, multisession, track);
  // Numbering starts again at 1 whether or not the unit accepted the fixation.
  trackCounter_ = 1;
  return status;
}

}  // namespace devlib
