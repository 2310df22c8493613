// Every message code the engine reports, by name: one name per code, named
// after what its message says. The kind and the English text of each code are
// its row in the message table; a client compares the codes it receives with
// these names.
#pragma once

#include <cstdint>

// X(name, code), in code order: the first table's codes from its boundary
// row to its boundary row, then the codes added later.
#define ZELK_MESSAGE_CODES(X)                     \
  X(kMsgFirstString, -57)                         \
  X(kMsgUserAborted, -56)                         \
  X(kMsgBufferUnderrun, -55)                      \
  X(kMsgFillRunning, -54)                         \
  X(kMsgSetSpeedFailed, -53)                      \
  X(kMsgSetConfigFailed, -52)                     \
  X(kMsgModeSenseFailed, -51)                     \
  X(kMsgModeSelectFailed, -50)                    \
  X(kMsgWriteParamsVerifyFailed, -49)             \
  X(kMsgCdLost, -48)                              \
  X(kMsgCanBeWrittenFailed, -47)                  \
  X(kMsgGeneralOptionsFailed, -46)                \
  X(kMsgWriterCapsFailed, -45)                    \
  X(kMsgNoNewSession, -44)                        \
  X(kMsgWriteFailed, -43)                         \
  X(kMsgMismatchedCd, -42)                        \
  X(kMsgCdNotPseudoAttached, -41)                 \
  X(kMsgCdNotAttached, -40)                       \
  X(kMsgStreamSkipFailed, -39)                    \
  X(kMsgStreamReadFailed, -38)                    \
  X(kMsgStreamResetFailed, -37)                   \
  X(kMsgStreamLengthInconsistent, -36)            \
  X(kMsgNoDataStream, -35)                        \
  X(kMsgCapacityExceeded, -34)                    \
  X(kMsgDaoNotSupported, -33)                     \
  X(kMsgDaoCannotAppend, -32)                     \
  X(kMsgDaoMustFinalize, -31)                     \
  X(kMsgSessionsNeedMultisession, -30)            \
  X(kMsgEmptySession, -29)                        \
  X(kMsgTooManyTracks, -28)                       \
  X(kMsgNotEnoughData, -27)                       \
  X(kMsgFullPathFailed, -26)                      \
  X(kMsgCouldNotWrite, -25)                       \
  X(kMsgBufferTooSmall, -24)                      \
  X(kMsgStreamTestFailed, -23)                    \
  X(kMsgCdReadOnly, -22)                          \
  X(kMsgPastLength, -21)                          \
  X(kMsgFileChanged, -20)                         \
  X(kMsgFileIo, -19)                              \
  X(kMsgStreamShorterThanTrack, -18)              \
  X(kMsgFillTooLong, -17)                         \
  X(kMsgFillReadFailed, -16)                      \
  X(kMsgRemoveTrackNotFound, -15)                 \
  X(kMsgRemoveTrackReadOnly, -14)                 \
  X(kMsgMoveTrackNotFound, -13)                   \
  X(kMsgMoveTrackReadOnly, -12)                   \
  X(kMsgCreateTrackReadOnly, -11)                 \
  X(kMsgUnknownTrackType, -10)                    \
  X(kMsgCreateTrackQueryFailed, -9)               \
  X(kMsgRemoveSessionFailed, -8)                  \
  X(kMsgMoreThanOneSession, -7)                   \
  X(kMsgIllegalSessionNumber, -6)                 \
  X(kMsgTrayNotUnlocked, -5)                      \
  X(kMsgTrayNotLocked, -4)                        \
  X(kMsgTrayNotClosed, -3)                        \
  X(kMsgTrayNotOpened, -2)                        \
  X(kMsgUnknown, -1)                              \
  X(kMsgNoError, 0)                               \
  X(kMsgEmptyDiscMounted, 1)                      \
  X(kMsgAppendableDiscMounted, 2)                 \
  X(kMsgCompleteDiscMounted, 3)                   \
  X(kMsgOtherDiscMounted, 4)                      \
  X(kMsgSessionsFound, 5)                         \
  X(kMsgDetectingCd, 6)                           \
  X(kMsgCdDetected, 7)                            \
  X(kMsgCdNotDetected, 8)                         \
  X(kMsgOpeningTray, 9)                           \
  X(kMsgTrayOpened, 10)                           \
  X(kMsgClosingTray, 11)                          \
  X(kMsgTrayClosed, 12)                           \
  X(kMsgLockingTray, 13)                          \
  X(kMsgUnlockingTray, 14)                        \
  X(kMsgTrayLocked, 15)                           \
  X(kMsgTrayUnlocked, 16)                         \
  X(kMsgTrackFound, 17)                           \
  X(kMsgTrackInfoNotFound, 18)                    \
  X(kMsgTrackPmaNotFound, 19)                     \
  X(kMsgSetMultisession, 20)                      \
  X(kMsgMultisessionForcesFinalized, 21)          \
  X(kMsgSetFinalized, 22)                         \
  X(kMsgFinalizedForcesMultisession, 23)          \
  X(kMsgCreateSession, 24)                        \
  X(kMsgRemoveSession, 25)                        \
  X(kMsgCreateTrack, 26)                          \
  X(kMsgAudioTrack, 27)                           \
  X(kMsgDataMode1Track, 28)                       \
  X(kMsgDataMode2Track, 29)                       \
  X(kMsgTrackCreated, 30)                         \
  X(kMsgMoveTrack, 31)                            \
  X(kMsgRemoveTrack, 32)                          \
  X(kMsgReadStart, 33)                            \
  X(kMsgReadCursors, 34)                          \
  X(kMsgReadZeroBlocks, 35)                       \
  X(kMsgWritePartDone, 36)                        \
  X(kMsgRecordingCd, 37)                          \
  X(kMsgRecordingCompleted, 38)                   \
  X(kMsgPreBuffering, 39)                         \
  X(kMsgWritingTrack, 40)                         \
  X(kMsgWritingLeadOut, 41)                       \
  X(kMsgBackupActivated, 42)                      \
  X(kMsgReadUnaligned, 43)                        \
  X(kMsgSlowRead, 44)                             \
  X(kMsgWriteTook, 45)                            \
  X(kMsgOnNetwork, 46)                            \
  X(kMsgOnCdRom, 47)                              \
  X(kMsgOnRemovable, 48)                          \
  X(kMsgOnUnknownMedium, 49)                      \
  X(kMsgWriteExecutedTwice, 50)                   \
  X(kMsgWriteSettings, 51)                        \
  X(kMsgNotLowLevel, 52)                          \
  X(kMsgTrackTooShort, 53)                        \
  X(kMsgBackupChopped, 54)                        \
  X(kMsgDetachingCd, 55)                          \
  X(kMsgChecksOk, 56)                             \
  X(kMsgFlushingCache, 57)                        \
  X(kMsgCacheFlushed, 58)                         \
  X(kMsgPlainMessage, 59)                         \
  X(kMsgResettingDevice, 60)                      \
  X(kMsgFillThreadStopped, 61)                    \
  X(kMsgFillNoMoreData, 62)                       \
  X(kMsgFillCanceled, 63)                         \
  X(kMsgStreamAttached, 64)                       \
  X(kMsgWritingLeadIn, 65)                        \
  X(kMsgWritingData, 66)                          \
  X(kMsgHighFrequencyPlainMessage, 67)            \
  X(kMsgLastString, 68)                           \
  /* Added later: the read-back after a write. */ \
  X(kMsgReadBackSessionOpen, -120)                \
  X(kMsgReadBackNotFinalized, -119)               \
  X(kMsgReadBackFinalized, -118)                  \
  X(kMsgReadBackTrackCount, -117)                 \
  X(kMsgReadBackTrackMoved, -116)                 \
  X(kMsgReadBackNotBlank, -115)                   \
  X(kMsgReadBackChanged, -114)                    \
  X(kMsgCheckingDisc, 120)                        \
  X(kMsgDiscNotChecked, 121)

namespace zelk {

// Turns one row into one enumerator, so X(kMsgCdLost, -48) becomes kMsgCdLost = -48 plus a comma;
// the comma left after the last row is legal in an enum. Another macro with the same two
// parameters can walk the same rows without a second copy of the names. A new row needs a trailing
// backslash whenever another row follows, else the list ends there and the remaining rows fall
// outside the macro. A note between rows has to be a closed block comment, because the joined rows
// form one logical line that a line comment would swallow to its end.
#define ZELK_MESSAGE_CODE_ENUMERATOR(name, code) name = code,
// Each enumerator carries its own number, so moving a row changes nothing, and the later codes
// -120 to -114, 120 and 121 can stand after 68. Changing a number changes what clients compare
// with. The compiler rejects a name listed twice but accepts two names with one number, so check a
// new code against the list by hand; -113 to -58 and 69 to 119 are free here. The fixed int32_t
// type matches the code parameter of the sinks, and as the enum is unscoped a name passes there
// without a cast.
enum MessageCode : int32_t { ZELK_MESSAGE_CODES(ZELK_MESSAGE_CODE_ENUMERATOR) };
#undef ZELK_MESSAGE_CODE_ENUMERATOR

}  // namespace zelk
