/*
 * Carries out cache flushes, the vendor buffer query, the free-space count, blanking and busy
 * retries as free functions on whichever unit is passed in. They keep no state of their own:
 * status, sense codes and received bytes are read back from the unit, so they have to be used
 * before a further command replaces them. Long writes go through SendRunResendingWhileBusy, which
 * repeats a run on the strength of the sense data its last attempt left behind.
 */
#include "engine/devlib/models/shared_bodies.h"

#include <algorithm>

#include "engine/devlib/byte_order.h"
#include "platform/clock.h"

namespace devlib {
namespace {

constexpr uint32_t kDiscInformationLength = 32;
// Disc status of READ DISC INFORMATION byte 2: what can still take a track.
constexpr uint8_t kDiscEmpty = 0;
constexpr uint8_t kDiscAppendable = 1;
constexpr size_t kLastLeadOutMsf = 21;
constexpr uint32_t kBlankPollSeconds = 10;
constexpr uint8_t kNotReadyCause = 0x04;
constexpr uint8_t kLongWrite = 0x08;

}  // namespace

uint16_t SynchronizeCacheOnce(ScsiTarget& unit) {
  const uint8_t cdb[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return unit.ExecCmd(cdb, 0, kNoData);
}

bool ReadBufferInfoEE(ScsiTarget& unit, int32_t& leadIn, int32_t& leadOut, uint8_t cdbLength) {
  constexpr uint32_t kAnswer = 4;
  const uint8_t cdb[12] = {0xEE, 0, 0, 0, 0, 0, 0, 0, kAnswer, 0, 0, 0};
  leadIn = 0;
  leadOut = 0;
  if (unit.ExecCmd(cdbLength, cdb, kAnswer, kDataIn) != kStatusOk ||
      unit.Received().size() < kAnswer)
    return false;
  const uint8_t* answer = unit.Received().data();
  // An answer of 01 2C 00 96 asks for 300 lead-in and 150 lead-out blocks.
  leadIn = static_cast<int32_t>(GetBE16(answer));
  leadOut = static_cast<int32_t>(GetBE16(answer + 2));
  return true;
}

// Several ATAPI units answer the first SYNCHRONIZE CACHE after a track before
// their buffer has reached the disc; the second one is the one that counts.
// A medium or hardware error on the first, though, says that cached blocks
// could not be written: a later good answer does not bring them back.
uint16_t SynchronizeCacheTwice(ScsiTarget& unit) {
  const uint8_t cdb[10] = {0x35, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const uint16_t first = unit.ExecCmd(cdb, 0, kNoData);
  if (first != kStatusOk) {
    const uint8_t key = unit.SenseKey();
    if (key == kSenseMediumError || key == kSenseHardwareError)
      return first;
  }
  return unit.ExecCmd(cdb, 0, kNoData);
}

uint32_t FreeBlocksFromDiscInformation(ScsiDevice& unit) {
  uint8_t cdb[10] = {0x51, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutBE16(&cdb[7], kDiscInformationLength);  // allocation length
  if (unit.ExecCmd(cdb, kDiscInformationLength, kDataIn) != kStatusOk) {
    return 0;
  }
  const auto answer = unit.Received();
  const auto stated = GetBE16At(answer, 0);
  // The stated length leaves out its own two bytes, so 30 means 32 valid bytes. Bytes beyond it
  // are not used even if received, and the lead-out time needs 24: a stated 20 gives 22 and the
  // result is 0.
  const size_t valid = stated ? std::min<size_t>(*stated + 2, answer.size()) : 0;
  if (valid < kLastLeadOutMsf + 3) {
    return 0;
  }
  const uint8_t status = answer[2] & 0x03;
  if (status != kDiscEmpty && status != kDiscAppendable) {
    return 0;
  }
  const int32_t lastLeadOut = ScsiTarget::MsfToLba(
      answer[kLastLeadOutMsf], answer[kLastLeadOutMsf + 1], answer[kLastLeadOutMsf + 2]);
  // Asked only after the lead-out is decoded, since an override may send a command of its own and
  // replace the received answer.
  const int32_t next = unit.FirstWriteAdress(0, 0, 0, 0);
  if (next < 0 || lastLeadOut < next) {
    return 0;
  }
  return static_cast<uint32_t>(lastLeadOut - next);
}

bool BlankAndWait(ScsiTarget& unit, uint8_t blankingType, bool noSenseIsDone) {
  const uint8_t cdb[12] = {0xA1, blankingType, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  unit.SetAsyncNext();
  if (unit.ExecCmd(cdb, 0, kNoData) != kStatusOk) {
    // Takes back the request for an asynchronous start, so that it does not carry over to a later
    // command.
    unit.ClearAsyncNext();
    return false;
  }
  const uint64_t deadline = platform::NowMs() + uint64_t{kBlankMinutes} * 60 * 1000;
  for (;;) {
    ScsiTarget::SleepSeconds(kBlankPollSeconds);
    // Zero means finished, negative a failed poll, and positive still running. Polling comes
    // before the deadline check, so a blank that ends during the last sleep still counts as done.
    const int16_t state = unit.PollCommand();
    if (state == 0)
      return true;
    if (state < 0)
      return noSenseIsDone && unit.SenseAsc() == 0 && unit.SenseAscq() == 0;
    if (platform::NowMs() >= deadline)
      return false;
  }
}

bool IsLongWriteInProgress(const ScsiTarget& unit) {
  return unit.GetStatus() != kStatusOk && unit.SenseAsc() == kNotReadyCause &&
         unit.SenseAscq() == kLongWrite;
}

uint16_t SendRunResendingWhileBusy(ScsiTarget& unit, const std::function<uint16_t()>& send,
                                   UnitBusy busy) {
  unit.ClearAsyncNext();
  uint16_t status = send();
  // The busy test judges the latest attempt, and the first send is not counted: a limit of 3 would
  // allow four sends in all.
  for (int resent = 0; busy(unit) && resent < kLongWriteResends; ++resent) {
    platform::SleepMs(kLongWritePauseMs);
    status = send();
  }
  return status;
}

uint16_t WriteRunResendingLongWrite(ScsiTarget& unit, uint8_t cdbLength, const uint8_t* cdb,
                                    uint32_t bytes, const std::function<void()>& beforeResend) {
  bool resend = false;
  return SendRunResendingWhileBusy(unit, [&] {
    // The hook is skipped on the first send and runs ahead of the command on later ones, so the
    // status and sense data that the busy test sees are still the write's.
    if (resend && beforeResend)
      beforeResend();
    resend = true;
    return unit.ExecCmd(cdbLength, cdb, bytes, kDataOut);
  });
}

}  // namespace devlib
