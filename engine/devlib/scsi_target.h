#pragma once

// One SCSI or ATAPI unit addressed by host adapter and target: the root of the
// device class chain. Every command of the device library goes through
// ExecCmd and the one transfer buffer of the object; the last failure leaves
// its sense bytes and a readable error text behind.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "engine/devlib/aspi_transport.h"
#include "engine/devlib/devlib_files.h"
#include "engine/devlib/message_file.h"
#include "platform/settings_store.h"

namespace devlib {

inline constexpr uint32_t kTransferBufferSize = 310000;
inline constexpr uint16_t kStatusOk = 0;
inline constexpr uint16_t kStatusFailed = 0xFFFF;
inline constexpr uint16_t kUnidentifiedDriver = 999;
inline constexpr size_t kInquiryLength = 44;
inline constexpr size_t kSenseLength = 32;
// How often a command answered with unit attention is sent again. A unit
// reports one attention per answer and may hold several at once (a reset,
// then the medium change, then changed mode parameters), so a single resend
// is not enough; a unit that keeps answering so past this is taken at its
// word.
inline constexpr int kUnitAttentionResends = 8;

// Direction argument of ExecCmd; any value other than the first two means no
// data.
enum : int { kDataIn = 0, kDataOut = 1, kNoData = 2 };

// Sense keys the device classes look at.
enum : uint8_t {
  kSenseNoSense = 0,
  kSenseRecoveredError = 1,
  kSenseNotReady = 2,
  kSenseMediumError = 3,
  kSenseHardwareError = 4,
  kSenseIllegalRequest = 5,
  kSenseUnitAttention = 6,
  kSenseBlankCheck = 8,
};

// Name of a sense key as the error texts show it; only the low nibble counts.
std::string_view SenseKeyName(uint8_t senseKey);

class ScsiTarget {
 public:
  explicit ScsiTarget(zelk::AspiManager& manager);
  virtual ~ScsiTarget();
  ScsiTarget(const ScsiTarget&) = delete;
  ScsiTarget& operator=(const ScsiTarget&) = delete;

  virtual const std::string& GetErrorText() const { return errorText_; }
  // Before an operation whose own reason is wanted: a text left by an
  // earlier failure is not taken for it.
  void ClearErrorText() { errorText_.clear(); }
  // Why the layer refused the last command (another program holds the unit,
  // or the unit is gone); empty otherwise. Such a command never reached the
  // unit, so its sense bytes say nothing.
  std::string GetRefusalReason() const;
  // Vendor, product and revision as identification left them.
  virtual std::string GetName() const;
  // The next ExecCmd starts its command and returns without waiting.
  virtual void SetAsyncNext() { asyncNext_ = true; }
  // For a caller whose command never reached ExecCmd: the next one is an
  // ordinary, waited-for command again.
  void ClearAsyncNext() { asyncNext_ = false; }
  // 1 still running, 0 done (also when nothing was started), -1 failed.
  virtual int16_t PollCommand();
  virtual bool RezeroUnit();
  virtual bool IdentifyDevice();
  virtual uint16_t TestUnitReady();

  bool OpenDevice(uint16_t hostAdapter, uint16_t target);
  void CloseDevice();
  bool IsOpen() const { return open_; }

  // Runs one command through the transfer buffer: callers put outgoing data
  // there first and take incoming data from there afterwards. cdbLength is 6,
  // 10 or 12; direction kDataIn, kDataOut or anything else for none.
  uint16_t ExecCmd(uint8_t cdbLength, const uint8_t* cdb, uint32_t transferLength, int direction);
  template <size_t N>
  uint16_t ExecCmd(const uint8_t (&cdb)[N], uint32_t transferLength, int direction) {
    return ExecCmd(static_cast<uint8_t>(N), cdb, transferLength, direction);
  }
  bool ExecCmdAsync(uint8_t cdbLength, const uint8_t* cdb, uint32_t transferLength, int direction);

  // A unit attention means the unit did not carry out the command, so every
  // command (waited for or polled) is sent again until it gets the unit's own
  // answer, at most kUnitAttentionResends times. From the first block write
  // until the write ends, though, an attention saying that the disc changed
  // or went away fails the command: sent again it would land on what may be
  // another disc. A WRITE(10) or WRITE(12) begins the write by itself; a
  // caller that writes with other commands says so first. Outside a write
  // (a tray just closed, a disc being looked for) that attention is resent
  // like any other.
  void BeginDiscWrite() { discWrite_ = true; }
  void EndDiscWrite() { discWrite_ = false; }
  bool InDiscWrite() const { return discWrite_; }

  // Error text := the message file's text for key in section ERROR (or the
  // section named).
  void SetError(std::string_view key) { SetErrorFrom("ERROR", key); }
  void SetErrorFrom(std::string_view section, std::string_view key);

  // Where the message file and the per-drive settings are read; tests point
  // them at files of their own.
  void UseMessageFile(const ProfileFile& file) { messageFile_ = file; }
  void UseSettingsStore(const platform::SettingsStore& store) { settings_ = store; }

  // The process-wide view of the bus this unit was made with.
  zelk::AspiManager& GetManager() const { return *manager_; }
  uint16_t GetTarget() const { return target_; }
  uint16_t GetHostAdapter() const { return hostAdapter_; }
  uint16_t GetDriverId() const { return driverId_; }
  uint16_t GetStatus() const { return status_; }
  const uint8_t* GetInquiryData() const { return inquiry_; }
  const uint8_t* GetSenseData() const { return sense_; }
  void ClearSense();
  void SetTransferLength(uint32_t length) { transferLength_ = length; }

  // Whether the held bytes are sense data a unit sent (fixed or descriptor
  // format). A command the layer ended itself (a unit gone, a time-out it
  // gave up on) leaves them cleared, which reads as sense key 0 and must not
  // pass for a unit's "no error".
  bool HasSense() const;
  // Sense key (masked to its four bits), additional sense code and qualifier
  // of the held sense bytes, fixed or descriptor format.
  uint8_t SenseKey() const;
  uint8_t SenseAsc() const;
  uint8_t SenseAscq() const;

  // The transfer buffer, kTransferBufferSize bytes, or null when it could not
  // be allocated.
  uint8_t* TransferBuffer() {
    if (lent_)
      TakeInLent();
    return buffer_.get();
  }
  // Blocks to be written that already lie elsewhere (the write ring) count
  // as the transfer buffer's first `length` bytes until EndLend: a data-out
  // command of at most that length sends them from where they lie, with no
  // copy. The first look at the buffer, or a command that would put other
  // bytes in it, copies them in before it, so every command body sees and
  // sends what it would have had the blocks been copied in first.
  void LendDataOut(const uint8_t* data, uint32_t length);
  // The lent blocks are the lender's again; a command still running on them
  // is finished or aborted first, as before the transfer buffer is reused.
  void EndLend();
  // The part of the buffer the last command's transfer covered: what a data-in
  // command can have filled. Incoming lengths and counts are bounded by it.
  std::span<const uint8_t> Received() const;

  static void SleepSeconds(uint32_t seconds);
  static uint8_t BcdToBin(uint8_t bcd);
  static uint8_t BinToBcd(int value);
  static void LbaToMsf(int32_t lba, uint8_t& minute, uint8_t& second, uint8_t& frame);
  static int32_t MsfToLba(uint8_t minute, uint8_t second, uint8_t frame);
  static int32_t BcdMsfToLba(uint8_t minute, uint8_t second, uint8_t frame);
  // The one-line devices list in the user's state folder.
  static void WriteDeviceList(std::string_view line);

 protected:
  void SetErrorText(std::string text) { errorText_ = std::move(text); }
  void SetStatus(uint16_t status) { status_ = status; }
  void SetDriverId(uint16_t id) { driverId_ = id; }
  uint8_t* MutableInquiryData() { return inquiry_; }
  const ProfileFile& MessageFile() const { return messageFile_; }
  const platform::SettingsStore& Settings() const { return settings_; }
  // The per-drive settings key of a unit named by its trimmed vendor and
  // product text.
  static platform::KeyPath DriveKey(std::string_view unitName);
  // Bytes of count blocks of size bytes each, saturated so that an absurd
  // product fails the buffer check instead of wrapping round.
  static uint32_t BlockBytes(uint64_t count, uint64_t size);

 private:
  // Maps the block length to the transport's index, or fails the command.
  bool CheckCdbLength(uint8_t cdbLength, int& lengthIndex);
  bool CheckTransferLength(uint32_t transferLength);
  void PrepareDataIn(uint32_t transferLength, int direction);
  // Where a command's data goes or comes from: the lent blocks for a
  // data-out command they cover, else the transfer buffer.
  uint8_t* DataFor(uint32_t transferLength, int direction);
  void TakeInLent();
  bool SendOnce(int lengthIndex, const uint8_t* cdb, uint32_t transferLength, int direction);
  // Whether the held sense is a unit attention that calls for sending the
  // command again.
  bool ResendAfterAttention() const;
  void NoteWriteCommand(uint8_t opcode);
  bool StartAsync();
  std::string SenseErrorText(uint8_t opcode) const;

  bool open_ = false;
  uint8_t inquiry_[kInquiryLength] = {};
  uint16_t driverId_ = kUnidentifiedDriver;
  std::string errorText_;
  uint16_t status_ = kStatusOk;
  uint8_t sense_[kSenseLength] = {};
  uint8_t asyncCdb_[12] = {};
  int asyncLengthIndex_ = 0;
  uint32_t asyncTransferLength_ = 0;
  int asyncDirection_ = kNoData;
  // Resends the pending asynchronous command has had after unit attentions.
  int asyncResends_ = 0;
  bool discWrite_ = false;
  bool asyncNext_ = false;
  bool asyncPending_ = false;
  zelk::AspiManager* manager_;
  uint16_t hostAdapter_ = 0;
  uint16_t target_ = 0;
  std::unique_ptr<zelk::AspiTransport> transport_;
  std::unique_ptr<uint8_t[]> buffer_;
  const uint8_t* lent_ = nullptr;
  uint32_t lentLength_ = 0;
  // The pending asynchronous command sends the lent blocks.
  bool asyncOnLent_ = false;
  uint32_t transferLength_ = 0;
  ProfileFile messageFile_{LibraryMessageFile()};
  platform::SettingsStore settings_;
};

// Lends the blocks to the target for the object's lifetime.
class LentDataOut {
 public:
  LentDataOut(ScsiTarget& target, const uint8_t* data, uint32_t length) : target_(target) {
    target_.LendDataOut(data, length);
  }
  ~LentDataOut() { target_.EndLend(); }
  LentDataOut(const LentDataOut&) = delete;
  LentDataOut& operator=(const LentDataOut&) = delete;

 private:
  ScsiTarget& target_;
};

}  // namespace devlib
