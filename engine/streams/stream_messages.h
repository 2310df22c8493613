// The codes the data path reports, by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "engine/messages/report.h"

namespace zelk {

// Texts and kinds are the message table's.
enum DataPathMessage : int32_t {
  kMsgUserAborted = -56,
  kMsgFillRunning = -54,
  kMsgNotEnoughData = -27,
  kMsgFullPathFailed = -26,
  kMsgPastLength = -21,
  kMsgFileIo = -19,
  kMsgFillTooLong = -17,
  kMsgFillReadFailed = -16,
  kMsgNoError = 0,
  kMsgReadStart = 33,
  kMsgReadCursors = 34,
  kMsgReadZeroBlocks = 35,
  kMsgBackupActivated = 42,
  kMsgReadUnaligned = 43,
  kMsgSlowRead = 44,
  kMsgOnNetwork = 46,
  kMsgOnCdRom = 47,
  kMsgOnRemovable = 48,
  kMsgOnUnknownMedium = 49,
  kMsgNotLowLevel = 52,
  kMsgBackupChopped = 54,
  kMsgPlain = 59,
  kMsgFillThreadStopped = 61,
  kMsgFillNoMoreData = 62,
  kMsgFillCanceled = 63,
};

// Memory that cannot be page-locked is used as it is; the client learns of it
// as a debug line, since page faults there can cost an underrun.
inline void ReportUnlocked(IMessageSource* source, Operation op, size_t bytes, int err) {
  if (err == 0)
    return;
  ReportText(source, op, Phase::Trace, kMsgPlain,
             "Page-locking " + std::to_string(bytes) + " bytes refused (" + std::strerror(err) +
                 "); the memory is used unlocked");
}

}  // namespace zelk
