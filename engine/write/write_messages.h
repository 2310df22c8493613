// The codes the write check and the write process report, by name.
#pragma once

#include <cstdint>

namespace zelk {

// Texts and kinds are the message table's.
enum WriteMessage : int32_t {
  kMsgWriteUserAborted = -56,
  kMsgBufferUnderrun = -55,
  kMsgCdLost = -48,
  kMsgCanBeWrittenFailed = -47,
  kMsgGeneralOptionsFailed = -46,
  kMsgWriterCapsFailed = -45,
  kMsgNoNewSession = -44,
  kMsgWriteFailed = -43,
  kMsgCdNotAttached = -40,
  kMsgStreamSkipFailed = -39,
  kMsgStreamReadFailed = -38,
  kMsgStreamResetFailed = -37,
  kMsgStreamLengthInconsistent = -36,
  kMsgNoDataStream = -35,
  kMsgCapacityExceeded = -34,
  kMsgDaoNotSupported = -33,
  kMsgDaoCannotAppend = -32,
  kMsgDaoMustFinalize = -31,
  kMsgSessionsNeedMultisession = -30,
  kMsgEmptySession = -29,
  kMsgCouldNotWrite = -25,
  // The track's data ended before its last whole block: the ring can never
  // hand out what is left.
  kMsgStreamShorterThanTrack = -18,
  kMsgBufferTooSmall = -24,
  kMsgWriteNoError = 0,
  kMsgWritePartDone = 36,
  kMsgRecordingCd = 37,
  kMsgRecordingCompleted = 38,
  kMsgPreBuffering = 39,
  kMsgWritingTrack = 40,
  kMsgWritingLeadOut = 41,
  kMsgWriteSettings = 51,
  kMsgTrackTooShort = 53,
  kMsgDetachingCd = 55,
  kMsgChecksOk = 56,
  kMsgResettingDevice = 60,
  kMsgWritingLeadIn = 65,
  kMsgWritingData = 66,

  // The read-back after the last step of a write: what the recorder reports
  // where it differs from what was written, and the check itself.
  kMsgReadBackSessionOpen = -120,
  kMsgReadBackNotFinalized = -119,
  kMsgReadBackFinalized = -118,
  kMsgReadBackTrackCount = -117,  // TRACKS reported, WRITTEN asked
  kMsgReadBackTrackMoved = -116,  // TRACK at BLOCK, WRITTEN where written
  kMsgReadBackNotBlank = -115,
  kMsgReadBackChanged = -114,
  kMsgCheckingDisc = 120,
  kMsgDiscNotChecked = 121,
};

}  // namespace zelk
