/*
 * Drives a CD reader with SCSI command blocks: speed, block size, table of contents, volume label,
 * data and audio reads, and the tray. A method builds its block in a local array, passes it to
 * ExecCmd with a length and direction, and finds the answer in the shared transfer buffer through
 * Received or TransferBuffer. The next command may overwrite that buffer, so values are taken out
 * first. ReadDiscLayout combines the session, track count and track queries into one layout, while
 * ReadVolumeLabel sets the block size before it reads.
 */
#include "engine/devlib/cd_reader.h"

#include <algorithm>
#include <cstring>

#include "engine/devlib/byte_order.h"

namespace devlib {
namespace {

constexpr uint32_t kCddaBlock = 2352;
constexpr uint32_t kTocLength = 796;
constexpr size_t kTocDescriptor = 8;
constexpr int32_t kNoSpeeds[] = {0};

// The vendor field of the inquiry data starts at byte 8; comparing seven characters leaves its
// padding out.
bool IsToshiba(const uint8_t* inquiry) {
  return std::memcmp(inquiry + 8, "TOSHIBA", 7) == 0;
}

// The density code for a second MODE SELECT when the plain one was refused.
uint8_t FallbackDensity(uint16_t size, bool toshiba) {
  switch (size) {
    case 2048:
      return toshiba ? 0x83 : 0x01;
    case 2336:
      return toshiba ? 0x83 : 0xC1;
    case 2324:
      return 0x82;
    case 2352:
      return toshiba ? 0x82 : 0x04;
    default:
      // An unlisted size gets 0, the density already in the first list, so the second attempt
      // repeats the first.
      return 0;
  }
}

}  // namespace

const int32_t* CdReader::GetWriteSpeeds() {
  return kNoSpeeds;
}

// Refuses a factor of 0 before any command goes out, leaving an error text and a failed status as
// a failed command would.
bool CdReader::SpeedGiven(uint16_t factor) {
  if (factor != 0) {
    return true;
  }
  SetErrorText("SetSpeed: a speed factor of 0 names no speed");
  SetStatus(kStatusFailed);
  return false;
}

bool CdReader::SetCdSpeed(uint16_t factor) {
  if (!SpeedGiven(factor)) {
    return false;
  }
  // Factor 99 asks for the highest speed, 0xFFFF. Others are scaled and capped to the 16-bit
  // field: 4 gives 708, and from 371 on the product no longer fits and becomes 65535.
  const uint32_t speed = factor == 99 ? 0xFFFF : std::min(factor * 177u, 0xFFFFu);
  uint8_t cdb[12] = {0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[2], speed);  // read speed, kB/s
  PutBE16(&cdb[4], speed);  // write speed, kB/s
  if (ExecCmd(cdb, 0, kNoData) != kStatusOk) {
    return false;
  }
  // Noted only after the drive accepted the command, so a refused speed is not recorded.
  NoteSpeedSent(factor);
  return true;
}

bool CdReader::SetBlockSize(uint16_t size) {
  uint8_t cdb[6] = {0x15, 0x10, 0, 0, 12, 0};
  uint8_t* list = TransferBuffer();
  if (list == nullptr) {
    return ExecCmd(cdb, 12, kDataOut) == kStatusOk;
  }
  // A four-byte mode header, whose byte 3 announces the eight-byte block descriptor, and then that
  // descriptor: density in byte 4, block length in bytes 9 to 11.
  const uint8_t parameters[12] = {0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(list, parameters, sizeof parameters);
  PutBE24(&list[9], size);  // block length of the block descriptor
  if (ExecCmd(cdb, 12, kDataOut) == kStatusOk) {
    return true;
  }
  // The list is rebuilt in full because the transfer buffer is shared and the first command has
  // run in between.
  std::memcpy(list, parameters, sizeof parameters);
  list[4] = FallbackDensity(size, IsToshiba(GetInquiryData()));
  PutBE24(&list[9], size);
  return ExecCmd(cdb, 12, kDataOut) == kStatusOk;
}

// Judges by the bytes that arrived, not by the command's status: byte 3 is the last track number,
// and an answer too short to hold it counts as no tracks.
uint8_t CdReader::GetTrackCount() {
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  PutBE16(&cdb[7], kTocLength);
  ExecCmd(cdb, kTocLength, kDataIn);
  const auto received = Received();
  return received.size() > 3 ? received[3] : 0;
}

uint8_t CdReader::GetSessionCount() {
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x40};
  if (ExecCmd(cdb, 0xFF, kDataIn) != kStatusOk) {
    // A drive that refuses the session query is taken to have one session if it reports any track,
    // otherwise none.
    return GetTrackCount() >= 1 ? 1 : 0;
  }
  const auto answer = Received();
  if (answer[3] == 0) {
    return answer[2];
  }
  // Byte 6 is the first track of the last session. When it is 0 that session has no track and is
  // not counted: a last session of 3 then gives 2.
  if (answer[6] == 0) {
    return static_cast<uint8_t>(answer[3] - 1);
  }
  return answer[3];
}

// Returns the first track number of the last session and its start address, or 0 with lba 0 on
// failure. The format is requested in byte 2 first, then in the top bits of byte 9 for drives that
// only know that form.
uint8_t CdReader::GetLastSessionStart(uint32_t& lba) {
  lba = 0;
  uint8_t byFormatField[10] = {0x43, 0, 0x01, 0, 0, 0, 0, 0, 12, 0};
  if (ExecCmd(byFormatField, 12, kDataIn) != kStatusOk) {
    uint8_t bySessionBits[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x40};
    if (ExecCmd(bySessionBits, 12, kDataIn) != kStatusOk) {
      return 0;
    }
    // The second form needs two passes: the first learns a session number, the second asks again
    // starting from it.
    bySessionBits[6] = Received()[2];  // first session number
    if (ExecCmd(bySessionBits, 12, kDataIn) != kStatusOk) {
      return 0;
    }
  }
  const auto answer = Received();
  lba = GetBE32(&answer[8]);
  return answer[6];
}

// The data flag is written only for a data track, so the caller clears it beforehand, as
// ReadDiscLayout does.
bool CdReader::GetTrackInfo(uint8_t track, uint32_t& start, uint32_t& length, uint8_t& audio,
                            uint8_t& data) {
  uint8_t cdb[10] = {0x43, 0, 0, 0, 0, 0, 0, 0, 0, 0x00};
  PutBE16(&cdb[7], kTocLength);
  if (ExecCmd(cdb, kTocLength, kDataIn) != kStatusOk) {
    return false;
  }
  const auto answer = Received();
  if (GetBE16(&answer[0]) + 2 < 7) {
    return false;
  }
  const uint8_t* descriptor = TrackDescriptor(answer, track);
  if (descriptor == nullptr) {
    return false;
  }
  start = GetBE32(&descriptor[4]);
  // A track ends where the next descriptor starts: starts of 0 and 15000 give a length of 15000.
  // TrackDescriptor guarantees that the following descriptor is there.
  length = GetBE32(&descriptor[kTocDescriptor + 4]) - start;
  const bool dataTrack = (descriptor[1] & 0x04) != 0;
  audio = dataTrack ? 0 : 1;
  if (dataTrack) {
    data = 1;
  }
  return true;
}

const uint8_t* CdReader::TrackDescriptor(std::span<const uint8_t> answer, uint8_t track) {
  if (answer.size() < 4) {
    return nullptr;
  }
  // The search ends at the announced or the received length, whichever is smaller. With two tracks
  // and the lead-out, an announced 26 gives an end of 28: offsets 4 and 12 are tried, but 20 is
  // not, as nothing follows it.
  const size_t tocEnd = std::min<size_t>(GetBE16(&answer[0]) + 2, answer.size());
  for (size_t at = 4; at + 2 * kTocDescriptor <= tocEnd; at += kTocDescriptor) {
    // A descriptor the drive did not send reads as zeros: no track 0 follows.
    if (answer[at + 2] == track && answer[at + kTocDescriptor + 2] != 0) {
      return &answer[at];
    }
  }
  return nullptr;
}

bool CdReader::ReadVolumeLabel(uint32_t sessionStart, uint8_t& cdiBridge, char* text,
                               size_t capacity) {
  constexpr int kDescriptorSearch = 40;
  uint16_t blockSize = 2048;
  // Volume descriptors begin 16 sectors into the session.
  const uint32_t first = sessionStart + 16;
  if (!SetBlockSize(blockSize) || ReadSectors(first, 1, blockSize) != kStatusOk) {
    blockSize = 2336;
    if (!SetBlockSize(blockSize) || ReadSectors(first, 1, blockSize) != kStatusOk) {
      return false;
    }
  }
  const uint8_t* sector = TransferBuffer();
  int read = 1;
  // Each read refills the buffer that sector points to, so the test sees the new descriptor. At
  // most 40 sectors are examined, the first included.
  while (sector[0] != 1 && sector[0] != 16) {
    if (read == kDescriptorSearch ||
        ReadSectors(first + static_cast<uint32_t>(read), 1, blockSize) != kStatusOk) {
      return false;
    }
    ++read;
  }
  if (std::memcmp(sector + 8, "CD-RTOS CD-BRIDGE", 17) == 0) {
    cdiBridge = 1;
  }
  if (text != nullptr && capacity > 0) {
    // Leaves room for the terminator: a capacity of 12 takes at most 11 characters. Padding spaces
    // are kept, since only a NUL ends the copy early.
    const size_t n = std::min<size_t>(capacity - 1, 31);
    const char* volumeId = reinterpret_cast<const char*>(sector + 40);
    const size_t copied = strnlen(volumeId, n);
    std::memcpy(text, volumeId, copied);
    text[copied] = '\0';
  }
  return true;
}

// The caller's disc type matters on entry: 3 or 4 makes data tracks mode 2. It is replaced at the
// end by a type derived from the first track.
bool CdReader::ReadDiscLayout(CwLayout& layout, const PercentCallback& progress) {
  userBreak_ = 0;
  layout.trackCount = 0;
  layout.sessionCount = GetSessionCount();
  // The drive's last track number can exceed what a layout holds.
  const int tracks = std::min<int>(GetTrackCount(), kMaxTracks);
  bool previousAudio = false;
  uint32_t firstStart = 0;
  for (int index = 0; index < tracks; ++index) {
    uint32_t start = 0;
    uint32_t length = 0;
    uint8_t audio = 0;
    uint8_t data = 0;
    if (userBreak_ != 0 ||
        !GetTrackInfo(static_cast<uint8_t>(index + 1), start, length, audio, data)) {
      return false;
    }
    if (index == 0) {
      firstStart = start;
    }
    long pregap = kLbaOffset;
    if (index == 0) {
      pregap = static_cast<long>(firstStart) + kLbaOffset;  // the first track begins at 00:00:00
    } else if (audio != 0 && previousAudio) {
      pregap = 0;
    }
    int mode = kModeData1;
    if (audio != 0) {
      mode = kModeAudio;
    } else if (layout.discType == 3 || layout.discType == 4) {
      mode = kModeData2;
    }
    layout.tracks[static_cast<size_t>(index)] =
        CwTrackEntry(index + 1, mode, Msf::OfLba(static_cast<long>(start) - pregap),
                     static_cast<long>(length), pregap);
    // Raised track by track, so a break or failure leaves a count that matches the entries already
    // filled.
    layout.trackCount = static_cast<int16_t>(index + 1);
    previousAudio = audio != 0;
    if (progress) {
      progress(100 * (index + 1) / tracks);
    }
  }
  uint16_t discType = 0;
  switch (layout.Track(0).mode) {
    case kModeData1:
      discType = 1;
      break;
    case 2:
    case 3:
      discType = 3;
      break;
    default:
      break;
  }
  layout.SetDiscType(discType);
  if (progress) {
    progress(100);
  }
  return true;
}

// A recovered error means the drive delivered the data after correcting it, so the read counts as
// successful and the stored status is reset to match.
uint16_t CdReader::ToleratingRecovered(uint16_t status) {
  if (status != kStatusOk && SenseKey() == kSenseRecoveredError) {
    SetStatus(kStatusOk);
    return kStatusOk;
  }
  return status;
}

// The block size only determines the transfer length; the drive must already be set to it, for
// instance by SetBlockSize.
uint16_t CdReader::ReadBlocks10(uint32_t lba, uint16_t count, uint16_t blockSize) {
  uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE16(&cdb[7], count);
  return ToleratingRecovered(ExecCmd(cdb, uint32_t{count} * blockSize, kDataIn));
}

uint16_t CdReader::ReadSectors(uint32_t lba, uint16_t count, uint16_t blockSize) {
  return ReadBlocks10(lba, count, blockSize);
}

void CdReader::SwapSampleBytes(uint32_t count) {
  uint8_t* data = TransferBuffer();
  // Capped so that a large count cannot run past the transfer buffer.
  const uint32_t bytes = std::min(count * kCddaBlock, kTransferBufferSize);
  for (uint32_t i = 0; i + 1 < bytes; i += 2) {
    std::swap(data[i], data[i + 1]);
  }
}

uint16_t CdReader::CddaNotSupported() {
  SetErrorText("Read CDDA not supported");
  SetStatus(kStatusFailed);
  return kStatusFailed;
}

uint16_t CdReader::ReadCdda6(uint32_t lba, uint16_t count) {
  uint8_t cdb[6] = {0x08, 0, 0, 0, 0, 0};
  PutBE24(&cdb[1], lba);
  // The count field is one byte; 256 is sent as 0, which READ(6) defines as 256 blocks.
  cdb[4] = static_cast<uint8_t>(count);
  return ToleratingRecovered(ExecCmd(cdb, uint32_t{count} * kCddaBlock, kDataIn));
}

uint16_t CdReader::ReadCdda12(uint8_t opcode, uint32_t lba, uint16_t count) {
  uint8_t cdb[12] = {opcode, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE32(&cdb[2], lba);
  PutBE32(&cdb[6], count);
  return ToleratingRecovered(ExecCmd(cdb, uint32_t{count} * kCddaBlock, kDataIn));
}

uint16_t CdReader::ReadCDDA(uint32_t lba, uint16_t count, uint32_t) {
  const uint32_t bytes = uint32_t{count} * kCddaBlock;
  // The configured opcode selects the block layout, because address and count fields differ in
  // place and width; 0 means no audio reading. Only the 0x28 path swaps sample bytes.
  switch (readerCddaOpcode_) {
    case 0:
      return CddaNotSupported();
    case 0x08:
      return ReadCdda6(lba, count);
    case 0x28: {
      const uint16_t status = ReadBlocks10(lba, count, kCddaBlock);
      if (status == kStatusOk && readerSwapBytes_ != 0) {
        SwapSampleBytes(count);
      }
      return status;
    }
    case 0xBE: {
      uint8_t cdb[12] = {0xBE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      PutBE32(&cdb[2], lba);
      PutBE24(&cdb[6], count);
      return ToleratingRecovered(ExecCmd(cdb, bytes, kDataIn));
    }
    case 0xD4: {
      uint8_t cdb[10] = {0xD4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      PutBE32(&cdb[2], lba);
      cdb[8] = static_cast<uint8_t>(count);
      return ToleratingRecovered(ExecCmd(cdb, bytes, kDataIn));
    }
    default:
      return ReadCdda12(readerCddaOpcode_, lba, count);
  }
}

bool CdReader::AllowMediumRemoval(bool allow) {
  // Bit 0 of byte 4 is the prevent flag, hence the inversion: allowing removal sends 0, locking
  // sends 1.
  const uint8_t cdb[6] = {0x1E, 0, 0, 0, static_cast<uint8_t>(allow ? 0 : 1), 0};
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

uint16_t CdReader::Eject() {
  // Bit 1 selects tray movement and bit 0 is start: 0x02 opens, while 0x03 in Load closes and
  // starts the disc.
  const uint8_t cdb[6] = {0x1B, 0, 0, 0, 0x02, 0};
  return ExecCmd(cdb, 0, kNoData);
}

uint16_t CdReader::Load() {
  const uint8_t cdb[6] = {0x1B, 0, 0, 0, 0x03, 0};
  return ExecCmd(cdb, 0, kNoData);
}

}  // namespace devlib
