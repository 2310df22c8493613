/*
 * Sends SCSI command blocks to one CD unit through an ASPI transport and turns the answer into a
 * status, sense bytes and an error text. OpenDevice has to succeed first, since the transport it
 * creates is what each command needs. ExecCmd then runs a command to its end, or, with asyncNext_
 * set, only starts it and leaves the outcome to PollCommand. Both paths share one transfer buffer,
 * the sense bytes and the caller's lent blocks, and both repeat a command answered with a unit
 * attention. The rest decodes sense formats and converts disc addresses.
 */
#include "engine/devlib/scsi_target.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/devlib/device_list_file.h"
#include "engine/devlib/drv_trace.h"
#include "platform/clock.h"

namespace devlib {
namespace {

// Indexed by the four-bit sense key, so the order is fixed and there must be 16 entries.
constexpr std::array<std::string_view, 16> kSenseKeyNames = {
    "No Sense",       "Recovered Error", "Not Ready",      "Medium Error",
    "Hardware Error", "Illegal Request", "Unit Attention", "Data Protect",
    "Blank Check",    "Device Busy",     "Copy Aborted",   "Aborted Command",
    "Equal",          "Volume Overflow", "Miscompare",     "Unknown Error",
};

constexpr uint8_t kOpWrite10 = 0x2A;
constexpr uint8_t kOpWrite12 = 0xAA;
// Additional sense codes of a unit attention that say the disc in the unit
// may not be the one it was.
constexpr uint8_t kAscMediumChanged = 0x28;
constexpr uint8_t kAscMediumNotPresent = 0x3A;

constexpr char kNotAllocated[] = "Not allocated";
constexpr char kWrongCommand[] = "Wrong SCSI-Command";
constexpr char kTransferTooLong[] = "Transfer length beyond the transfer buffer";

uint8_t DirectionFlag(int direction) {
  switch (direction) {
    case kDataIn:
      return SRB_DIR_IN;
    case kDataOut:
      return SRB_DIR_OUT;
    default:
      return SRB_DIR_NONE;
  }
}

}  // namespace

std::string_view SenseKeyName(uint8_t senseKey) {
  return kSenseKeyNames[senseKey & 0x0F];
}

// A failed allocation leaves buffer_ null instead of throwing; ExecCmd and ExecCmdAsync test for
// that and fail with the "Not allocated" text.
ScsiTarget::ScsiTarget(zelk::AspiManager& manager)
    : manager_(&manager), buffer_(new (std::nothrow) uint8_t[kTransferBufferSize]()) {}

ScsiTarget::~ScsiTarget() {
  CloseDevice();
}

// The name starts at byte 8 of the inquiry data, behind the header. The field need not end in a
// zero byte, so strnlen stops at the end of the array.
std::string ScsiTarget::GetName() const {
  constexpr size_t kFirst = 8;
  const char* text = reinterpret_cast<const char*>(inquiry_ + kFirst);
  return std::string(text, strnlen(text, kInquiryLength - kFirst));
}

std::string ScsiTarget::GetRefusalReason() const {
  return transport_ ? transport_->GetRefusalReason() : std::string();
}

bool ScsiTarget::OpenDevice(uint16_t hostAdapter, uint16_t target) {
  transport_ = std::make_unique<zelk::AspiTransport>(hostAdapter, target, 0, false);
  uint16_t maxTargets = 0;
  transport_->HostAdapterInquiry(maxTargets);
  const uint16_t deviceType = transport_->GetDeviceType();
  if (deviceType == 0xFFFF) {
    errorText_ = transport_->GetAspiErrorText();
    return false;
  }
  target_ = target;
  hostAdapter_ = hostAdapter;
  inquiry_[0] = static_cast<uint8_t>(deviceType);
  open_ = true;
  // A virtual call: with a ScsiDevice the override runs, which calls the base version and then
  // looks up the unit's CD-DA read command.
  return IdentifyDevice();
}

void ScsiTarget::CloseDevice() {
  transport_.reset();
  asyncPending_ = false;
  // The next disc session starts with no write noted, so a medium change is again a harmless unit
  // attention for ResendAfterAttention.
  discWrite_ = false;
  open_ = false;
}

void ScsiTarget::ClearSense() {
  std::memset(sense_, 0, sizeof sense_);
}

bool ScsiTarget::HasSense() const {
  // The mask drops the valid bit above the response code: 0xF0 counts as 0x70. Cleared sense bytes
  // give 0 and so no sense.
  const uint8_t format = sense_[0] & 0x7F;
  return format >= 0x70 && format <= 0x73;
}

uint8_t ScsiTarget::SenseKey() const {
  const uint8_t format = sense_[0] & 0x7F;
  // Codes 0x72 and 0x73 are the descriptor format, with key, ASC and ASCQ in bytes 1, 2 and 3; the
  // fixed format has them in bytes 2, 12 and 13.
  return (format == 0x72 || format == 0x73) ? (sense_[1] & 0x0F) : (sense_[2] & 0x0F);
}

uint8_t ScsiTarget::SenseAsc() const {
  const uint8_t format = sense_[0] & 0x7F;
  return (format == 0x72 || format == 0x73) ? sense_[2] : sense_[12];
}

uint8_t ScsiTarget::SenseAscq() const {
  const uint8_t format = sense_[0] & 0x7F;
  return (format == 0x72 || format == 0x73) ? sense_[3] : sense_[13];
}

std::span<const uint8_t> ScsiTarget::Received() const {
  if (!buffer_) {
    return {};
  }
  // The length is the one asked for, not a count of bytes that arrived. It is stored before the
  // length check, so a refused oversized request must be cut to the buffer here.
  return {buffer_.get(), std::min(transferLength_, kTransferBufferSize)};
}

bool ScsiTarget::CheckCdbLength(uint8_t cdbLength, int& lengthIndex) {
  switch (cdbLength) {
    case 6:
      lengthIndex = zelk::kCdb6;
      return true;
    case 10:
      lengthIndex = zelk::kCdb10;
      return true;
    case 12:
      lengthIndex = zelk::kCdb12;
      return true;
    default:
      errorText_ = kWrongCommand;
      status_ = kStatusFailed;
      return false;
  }
}

// A transfer that does not fit the buffer would let the drive write past it,
// so it never reaches the bus.
bool ScsiTarget::CheckTransferLength(uint32_t transferLength) {
  if (transferLength <= kTransferBufferSize) {
    return true;
  }
  errorText_ = kTransferTooLong;
  status_ = kStatusFailed;
  return false;
}

// Lent blocks that the command would overwrite or does not cover are copied
// in first. Bytes a drive leaves out of a short answer read as zeros rather
// than as whatever an earlier command left there. While an asynchronous command still
// owns the buffer it is left alone; the transport finishes that one first.
void ScsiTarget::PrepareDataIn(uint32_t transferLength, int direction) {
  DataFor(transferLength, direction);
  if (direction == kDataIn && !asyncPending_) {
    std::memset(buffer_.get(), 0, transferLength);
  }
}

void ScsiTarget::LendDataOut(const uint8_t* data, uint32_t length) {
  lent_ = data;
  lentLength_ = length;
}

// To be called before the caller frees or reuses the lent memory: an asynchronous command still
// reading from it is finished first. One running from the own buffer is left pending.
void ScsiTarget::EndLend() {
  if (asyncPending_ && asyncOnLent_ && transport_) {
    transport_->FinishPending();
    asyncPending_ = false;
  }
  asyncOnLent_ = false;
  lent_ = nullptr;
  lentLength_ = 0;
}

void ScsiTarget::TakeInLent() {
  if (buffer_)
    std::memcpy(buffer_.get(), lent_, std::min(lentLength_, kTransferBufferSize));
  lent_ = nullptr;
  lentLength_ = 0;
}

uint8_t* ScsiTarget::DataFor(uint32_t transferLength, int direction) {
  // Lent blocks go out without a copy only if they cover the whole transfer. The cast merely fits
  // the transport's parameter; a data-out command reads this memory.
  if (lent_ && direction == kDataOut && transferLength <= lentLength_)
    return const_cast<uint8_t*>(lent_);
  // A command without data leaves the lend standing, so one may run between lending the blocks and
  // writing them.
  if (lent_ && (direction == kDataIn || direction == kDataOut))
    TakeInLent();
  return buffer_.get();
}

// Opcode, ASC and ASCQ follow in hex: a WRITE(10) refused with key 2 and 3A/00 reads "Not Ready!
// (support info: 2a, 3a, 00 )".
std::string ScsiTarget::SenseErrorText(uint8_t opcode) const {
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "! (support info: %02x, %02x, %02x )", opcode, SenseAsc(),
                SenseAscq());
  return std::string(SenseKeyName(SenseKey())) + numbers;
}

bool ScsiTarget::SendOnce(int lengthIndex, const uint8_t* cdb, uint32_t transferLength,
                          int direction) {
  // Cleared per send, so the key that decides on a resend cannot be one left from an earlier
  // attempt.
  ClearSense();
  uint8_t* data = DataFor(transferLength, direction);
  const bool sent =
      transport_->ExecSrbSync(lengthIndex, DirectionFlag(direction), transferLength, data, cdb);
  asyncPending_ = false;
  if (!sent) {
    transport_->CopySenseData(sense_);
  }
  return sent;
}

// Once a write was sent, 28h or 3Ah ends the command, since a resend could carry on writing to a
// different disc. Other attentions, such as 29h after a reset, are still repeated.
bool ScsiTarget::ResendAfterAttention() const {
  if (SenseKey() != kSenseUnitAttention)
    return false;
  const uint8_t asc = SenseAsc();
  return !(discWrite_ && (asc == kAscMediumChanged || asc == kAscMediumNotPresent));
}

// Noted before the send, so a write that fails counts too. CloseDevice clears the flag.
void ScsiTarget::NoteWriteCommand(uint8_t opcode) {
  if (opcode == kOpWrite10 || opcode == kOpWrite12)
    discWrite_ = true;
}

uint16_t ScsiTarget::ExecCmd(uint8_t cdbLength, const uint8_t* cdb, uint32_t transferLength,
                             int direction) {
  // The flag serves one command, as ExecCmdAsync clears it. The status returned here says only
  // whether the command started.
  if (asyncNext_) {
    ExecCmdAsync(cdbLength, cdb, transferLength, direction);
    return status_;
  }
  if (!transport_ || !buffer_) {
    errorText_ = kNotAllocated;
    status_ = kStatusFailed;
    return kStatusFailed;
  }
  ClearSense();
  transferLength_ = transferLength;
  int lengthIndex = 0;
  if (!CheckCdbLength(cdbLength, lengthIndex) || !CheckTransferLength(transferLength)) {
    return kStatusFailed;
  }
  NoteWriteCommand(cdb[0]);
  status_ = kStatusOk;
  for (int resends = 0;; ++resends) {
    // Before every send: a data-in buffer is cleared again, so a short
    // answer to the resend shows no bytes of the refused one; outgoing data
    // is where it was (the buffer or the lent blocks), unchanged.
    PrepareDataIn(transferLength, direction);
    if (SendOnce(lengthIndex, cdb, transferLength, direction)) {
      return kStatusOk;
    }
    // The first send is not counted, so a command goes out at most kUnitAttentionResends + 1
    // times.
    if (resends == kUnitAttentionResends || !ResendAfterAttention())
      break;
  }
  status_ = kStatusFailed;
  errorText_ = SenseErrorText(cdb[0]);
  zelk::DrvTraceText(errorText_);
  return kStatusFailed;
}

bool ScsiTarget::ExecCmdAsync(uint8_t cdbLength, const uint8_t* cdb, uint32_t transferLength,
                              int direction) {
  asyncNext_ = false;
  if (!transport_ || !buffer_) {
    errorText_ = kNotAllocated;
    status_ = kStatusFailed;
    return false;
  }
  std::memset(asyncCdb_, 0, sizeof asyncCdb_);
  // The command block is copied because the caller's array may be gone by the time PollCommand
  // resends it. The copy is bounded as the length is checked only further down.
  std::memcpy(asyncCdb_, cdb, std::min<size_t>(cdbLength, sizeof asyncCdb_));
  ClearSense();
  transferLength_ = transferLength;
  if (!CheckCdbLength(cdbLength, asyncLengthIndex_) || !CheckTransferLength(transferLength)) {
    return false;
  }
  asyncTransferLength_ = transferLength;
  asyncDirection_ = direction;
  asyncResends_ = 0;
  NoteWriteCommand(cdb[0]);
  return StartAsync();
}

// Starts the asynchronous command held in the object: the first time, and
// again when the poll found it answered with a unit attention.
bool ScsiTarget::StartAsync() {
  ClearSense();
  uint8_t* data = DataFor(asyncTransferLength_, asyncDirection_);
  PrepareDataIn(asyncTransferLength_, asyncDirection_);
  status_ = kStatusOk;
  // Tells EndLend whether the running command reads the caller's memory and must be waited for.
  asyncOnLent_ = data != buffer_.get();
  if (!transport_->StartSrbAsync(asyncLengthIndex_, DirectionFlag(asyncDirection_),
                                 asyncTransferLength_, data, asyncCdb_)) {
    status_ = kStatusFailed;
    transport_->CopySenseData(sense_);
    errorText_ = SenseErrorText(asyncCdb_[0]);
    return false;
  }
  asyncPending_ = true;
  return true;
}

// Returns 0 when the command is done, 1 while it runs and -1 on failure.
int16_t ScsiTarget::PollCommand() {
  // Failure is preset, so the error exits need not set it; a finished or running command
  // overwrites it.
  status_ = kStatusFailed;
  if (!transport_) {
    errorText_ = kNotAllocated;
    return -1;
  }
  const int16_t state = transport_->PollSrbAsync();
  switch (state) {
    case 0:
      asyncPending_ = false;
      status_ = kStatusOk;
      return 0;
    case 1:
      status_ = kStatusOk;
      return 1;
    case -1: {
      asyncPending_ = false;
      transport_->CopySenseData(sense_);
      if (asyncResends_ < kUnitAttentionResends && ResendAfterAttention()) {
        ++asyncResends_;
        if (!StartAsync())
          return -1;
        // The resend looks like a command still running, so the caller simply goes on polling.
        return 1;
      }
      char numbers[64];
      std::snprintf(numbers, sizeof numbers, "\n(Support Info: %02x, %02x, %02x )", asyncCdb_[0],
                    SenseAsc(), SenseAscq());
      errorText_ = transport_->GetAspiErrorText() + "\n" + std::string(SenseKeyName(SenseKey())) +
                   "!\n" + devlib::MessageFile(messageFile_).SenseKeyText(SenseKey()) + numbers;
      return -1;
    }
    default:
      errorText_ = "Unknown error";
      return -1;
  }
}

void ScsiTarget::SetErrorFrom(std::string_view section, std::string_view key) {
  errorText_ = messageFile_.GetString(section, key);
}

platform::KeyPath ScsiTarget::DriveKey(std::string_view unitName) {
  return platform::KeyPath("SOFTWARE\\Velmoria\\DRIVER1").Child(unitName);
}

uint32_t ScsiTarget::BlockBytes(uint64_t count, uint64_t size) {
  // Multiplied in 64 bits and capped: 0x200000 blocks of 2048 bytes are 2^32, which would wrap to
  // a length of 0. The capped value fails the transfer length check instead.
  const uint64_t bytes = count * size;
  return bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
}

bool ScsiTarget::RezeroUnit() {
  const uint8_t cdb[6] = {0x01, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData) == kStatusOk;
}

uint16_t ScsiTarget::TestUnitReady() {
  const uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
  return ExecCmd(cdb, 0, kNoData);
}

void ScsiTarget::SleepSeconds(uint32_t seconds) {
  platform::SleepMs(seconds * 1000);
}

uint8_t ScsiTarget::BcdToBin(uint8_t bcd) {
  // The high digit counts tens: 0x45 gives 4 * 10 + 5 = 45, and BinToBcd turns 45 back into 0x45.
  return static_cast<uint8_t>((bcd >> 4) * 10 + (bcd & 0x0F));
}

uint8_t ScsiTarget::BinToBcd(int value) {
  const unsigned byte = static_cast<unsigned>(value) & 0xFF;
  return static_cast<uint8_t>(((byte / 10) << 4) | (byte % 10));
}

void ScsiTarget::LbaToMsf(int32_t lba, uint8_t& minute, uint8_t& second, uint8_t& frame) {
  // Block 0 lies two seconds, or 150 frames, into the disc. Block 4350 becomes frame 4500, which
  // is 1:00:00; at 75 frames a second a minute has 4500.
  const int32_t n = lba + 150;
  minute = static_cast<uint8_t>(n / 4500);
  second = static_cast<uint8_t>((n % 4500) / 75);
  frame = static_cast<uint8_t>(n % 75);
}

int32_t ScsiTarget::MsfToLba(uint8_t minute, uint8_t second, uint8_t frame) {
  // The inverse of LbaToMsf: 0:02:00 gives 0, and 0:00:00 gives -150, so the result can be
  // negative.
  return (minute * 60 + second - 2) * 75 + frame;
}

int32_t ScsiTarget::BcdMsfToLba(uint8_t minute, uint8_t second, uint8_t frame) {
  return MsfToLba(BcdToBin(minute), BcdToBin(second), BcdToBin(frame));
}

void ScsiTarget::WriteDeviceList(std::string_view line) {
  WriteDeviceListFile(line);
}

}  // namespace devlib
