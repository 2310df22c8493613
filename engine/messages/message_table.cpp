/*
 * Maps a signed message code to its kind and its English template through two constant tables. The
 * codes of one unbroken range sit in a table that is indexed directly; later codes sit in a sorted
 * table and are found by binary search. FindMessage picks the table, and KindOfMessage and
 * MessageTemplate build on it with a fallback for unlisted codes. Both lookups depend on the order
 * of the rows, which is checked while compiling. All data is constant, so lookups need no lock and
 * no setup.
 */
#include "engine/messages/message_table.h"

#include <algorithm>
#include <iterator>

namespace zelk {
namespace {

// One row per code in code order; the texts are the engine's English
// templates, placeholders and all, exactly as clients have always seen them.
constexpr MessageRow kMessageTable[] = {
    {kMsgFirstString, MessageKind::Error, "<First string>"},
    {kMsgUserAborted, MessageKind::Error, "User aborted process."},
    {kMsgBufferUnderrun, MessageKind::Error, "WriteCD: Buffer underrun."},
    {kMsgFillRunning, MessageKind::Error, "Buffer: AsyncFillBuffer running"},
    {kMsgSetSpeedFailed, MessageKind::Error, "SetSpeed failed"},
    {kMsgSetConfigFailed, MessageKind::Error, "SetConfig failed"},
    {kMsgModeSenseFailed, MessageKind::Error, "Mode sense failed"},
    {kMsgModeSelectFailed, MessageKind::Error, "Mode select failed"},
    {kMsgWriteParamsVerifyFailed, MessageKind::Error, "SetWriteParams verify failed"},
    {kMsgCdLost, MessageKind::Error, "WriteCD: CD lost"},
    {kMsgCanBeWrittenFailed, MessageKind::Error, "WriteCD: CanBeWritten failed"},
    {kMsgGeneralOptionsFailed, MessageKind::Error, "WriteCD: General options failed"},
    {kMsgWriterCapsFailed, MessageKind::Error, "CanCDBeWritten: GetWriterCaps failed"},
    {kMsgNoNewSession, MessageKind::Error, "CanCDBeWritten: No new session"},
    {kMsgWriteFailed, MessageKind::Error, "WriteCD: Failed"},
    {kMsgMismatchedCd, MessageKind::Error, "Attaching to mismatched cd"},
    {kMsgCdNotPseudoAttached, MessageKind::Error, "CD: CD not pseudo attached"},
    {kMsgCdNotAttached, MessageKind::Error, "CD: CD not attached"},
    {kMsgStreamSkipFailed, MessageKind::Error,
     "CanCDBeWritten: Datastream of Track %d_TRACK%: Skip failed"},
    {kMsgStreamReadFailed, MessageKind::Error,
     "CanCDBeWritten: Datastream of Track %d_TRACK%: Read failed"},
    {kMsgStreamResetFailed, MessageKind::Error,
     "CanCDBeWritten: Datastream of Track %d_TRACK%: Reset failed"},
    {kMsgStreamLengthInconsistent, MessageKind::Error,
     "CanCDBeWritten: Datastream of Track %d_TRACK%: GetLength is not consistent with stream"},
    {kMsgNoDataStream, MessageKind::Error,
     "CanCDBeWritten: No data stream attached to track %d_TRACK%"},
    {kMsgCapacityExceeded, MessageKind::Error, "CanCDBeWritten: Capacity of data medium exceeded"},
    {kMsgDaoNotSupported, MessageKind::Error, "CanCDBeWritten: DAO mode not supported"},
    {kMsgDaoCannotAppend, MessageKind::Error,
     "CanCDBeWritten: CD recorder cannot append to a multisession CD in Disk At Once mode"},
    {kMsgDaoMustFinalize, MessageKind::Error,
     "CanCDBeWritten: Must finalize, multisession not permitted in Disk At Once mode"},
    {kMsgSessionsNeedMultisession, MessageKind::Error,
     "CanCDBeWritten: Additional recording sessions can only be added to a multisession CD"},
    {kMsgEmptySession, MessageKind::Error, "CanCDBeWritten: Recording sessions cannot be empty"},
    {kMsgTooManyTracks, MessageKind::Error,
     "CreateTrack: CD already contains 99 tracks, no more tracks permitted"},
    {kMsgNotEnoughData, MessageKind::Error, "FileStream: Not enough data read"},
    {kMsgFullPathFailed, MessageKind::Error, "FileStream: GetFullPathname failed"},
    {kMsgCouldNotWrite, MessageKind::Error, "Could not write to device"},
    {kMsgBufferTooSmall, MessageKind::Error, "Buffer has to hold at least %d_BLOCKS% blocks"},
    {kMsgStreamTestFailed, MessageKind::Error, "Stream object test failed"},
    {kMsgCdReadOnly, MessageKind::Error, "CD is read-only"},
    {kMsgPastLength, MessageKind::Error,
     "Stream: More bytes requested than supported by the stream length"},
    {kMsgFileChanged, MessageKind::Error,
     "FileStream: The file read by the file stream was changed"},
    {kMsgFileIo, MessageKind::Error, "FileIO Error"},
    {kMsgStreamShorterThanTrack, MessageKind::Error,
     "WriteCD: Track length not equal to read stream length"},
    {kMsgFillTooLong, MessageKind::Error, "Buffer: Fill Readstream larger than initially reported"},
    {kMsgFillReadFailed, MessageKind::Error,
     "Buffer: Fill ReadStream, read failed, skipping stream"},
    {kMsgRemoveTrackNotFound, MessageKind::Error, "RemoveTrack: Failed, track not found"},
    {kMsgRemoveTrackReadOnly, MessageKind::Error,
     "RemoveTrack: Failed, session %2d_SESSION% is read-only (written to CD)"},
    {kMsgMoveTrackNotFound, MessageKind::Error,
     "MoveTrackBeforeTrack: Failed, one of the tracks not found"},
    {kMsgMoveTrackReadOnly, MessageKind::Error,
     "MoveTrackBeforeTrack: Failed, session %2d_SESSION% is read-only (written to CD)"},
    {kMsgCreateTrackReadOnly, MessageKind::Error,
     "CreateTrack: Failed, session %02d_SESSION% is read-only (written to CD)"},
    {kMsgUnknownTrackType, MessageKind::Error, "CreateTrack: Unkown track type %d_TRACKTYPE%"},
    {kMsgCreateTrackQueryFailed, MessageKind::Error, "CreateTrack: QueryInterface failed"},
    {kMsgRemoveSessionFailed, MessageKind::Error,
     "RemoveSession: Session %1d_SESSION% could not be removed either because it was not attached "
     "to the CD-ROM object or it was not removable (i.e. written to CD)"},
    {kMsgMoreThanOneSession, MessageKind::Error,
     "SetMultisession (%1d_ENABLE%): More than one session on the CD-ROM. The CD-ROM needs to be "
     "multisession"},
    {kMsgIllegalSessionNumber, MessageKind::Error,
     "Track %02x_TRACK%h: with illegal session number found"},
    {kMsgTrayNotUnlocked, MessageKind::Error, "Tray not unlocked"},
    {kMsgTrayNotLocked, MessageKind::Error, "Tray not locked"},
    {kMsgTrayNotClosed, MessageKind::Error, "Tray not closed"},
    {kMsgTrayNotOpened, MessageKind::Error, "Tray not opened"},
    {kMsgUnknown, MessageKind::Error, "Unknown"},
    {kMsgNoError, MessageKind::Debug, "No error"},
    {kMsgEmptyDiscMounted, MessageKind::Debug, "Empty recordable disc mounted"},
    {kMsgAppendableDiscMounted, MessageKind::Debug, "Appendable recordable disc mounted"},
    {kMsgCompleteDiscMounted, MessageKind::Debug, "Complete disc mounted"},
    {kMsgOtherDiscMounted, MessageKind::Debug, "Other disc mounted"},
    {kMsgSessionsFound, MessageKind::Debug, "%d_SESSIONS% sessions found"},
    {kMsgDetectingCd, MessageKind::Debug, "Detecting inserted cd-rom"},
    {kMsgCdDetected, MessageKind::Debug, "CD detected"},
    {kMsgCdNotDetected, MessageKind::Debug, "CD not detected"},
    {kMsgOpeningTray, MessageKind::Debug, "Opening tray"},
    {kMsgTrayOpened, MessageKind::Debug, "Tray opened"},
    {kMsgClosingTray, MessageKind::Debug, "Closing tray"},
    {kMsgTrayClosed, MessageKind::Debug, "Tray closed"},
    {kMsgLockingTray, MessageKind::Debug, "Locking tray. (Count: %d_COUNT%)"},
    {kMsgUnlockingTray, MessageKind::Debug, "Unlocking tray. (Count: %d_COUNT%)"},
    {kMsgTrayLocked, MessageKind::Debug, "Tray locked"},
    {kMsgTrayUnlocked, MessageKind::Debug, "Tray unlocked"},
    {kMsgTrackFound, MessageKind::Debug,
     "Track %02x_TRACK%h: found in session %02d_SESSION% (LBA: %07d_LBA% Control:%d_CONTROL% "
     "PMA:%d_HASPMA% Length:%d_LENGTH% alt. Length:%d_ALTLENGTH%)"},
    {kMsgTrackInfoNotFound, MessageKind::Debug, "Track %02x_TRACK%h: TrackInformation not found"},
    {kMsgTrackPmaNotFound, MessageKind::Debug, "Track %02x_TRACK%h: PMA not found"},
    {kMsgSetMultisession, MessageKind::Debug, "SetMultisession (%1d_ENABLE%)"},
    {kMsgMultisessionForcesFinalized, MessageKind::Debug,
     "SetMultisession (%1d_ENABLE%):forces cd to be finalized"},
    {kMsgSetFinalized, MessageKind::Debug, "SetFinalized(%1d_ENABLE%)"},
    {kMsgFinalizedForcesMultisession, MessageKind::Debug,
     "SetFinalized(%1d_ENABLE%): forces cd to be multisession"},
    {kMsgCreateSession, MessageKind::Debug, "CreateSession: Session %02d_SESSION%"},
    {kMsgRemoveSession, MessageKind::Debug, "RemoveSession: Session %02d_SESSION%"},
    {kMsgCreateTrack, MessageKind::Debug, "CreateTrack: in Session %02d_SESSION%"},
    {kMsgAudioTrack, MessageKind::Debug, "CreateTrack: audio track"},
    {kMsgDataMode1Track, MessageKind::Debug, "CreateTrack: data mode 1 track"},
    {kMsgDataMode2Track, MessageKind::Debug, "CreateTrack: data mode 2 track"},
    {kMsgTrackCreated, MessageKind::Debug, "CreateTrack: track created at index %2d_TRACK%"},
    {kMsgMoveTrack, MessageKind::Debug, "MoveTrackBeforeTrack: Session %2d_SESSION%"},
    {kMsgRemoveTrack, MessageKind::Debug, "RemoveTrack: in Session %2d_SESSION%"},
    {kMsgReadStart, MessageKind::FrequentDebug, "Buffer::Read start"},
    {kMsgReadCursors, MessageKind::FrequentDebug,
     "Buffer::Read Write Cursor:%03d_WRITECURSOR% Read Cursor:%03d_READCURSOR% Diff:%03d_DIFF% "
     "Length Part1:%05d_PART1% Length Part2:%03d_PART2%"},
    {kMsgReadZeroBlocks, MessageKind::FrequentDebug, "Buffer::Read returned zero blocks"},
    {kMsgWritePartDone, MessageKind::FrequentDebug, "WriteCD: write_part blocks:%d_BLOCKS% done"},
    {kMsgRecordingCd, MessageKind::Info, "Recording CD"},
    {kMsgRecordingCompleted, MessageKind::Info, "CD recording completed"},
    {kMsgPreBuffering, MessageKind::Info, "Pre-buffering data..."},
    {kMsgWritingTrack, MessageKind::Info,
     "Writing track: %02d_TRACK% (Length: %02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%)"},
    {kMsgWritingLeadOut, MessageKind::Info, "Writing lead-out"},
    {kMsgBackupActivated, MessageKind::Warning, "BackupOnErrorStream activated"},
    {kMsgReadUnaligned, MessageKind::Debug, "Buffer::Read Read Cursor not aligned to buffer size"},
    {kMsgSlowRead, MessageKind::Debug,
     "Filestream: ReadFile(%05d_LENGTH%) took %03d_SECONDS% seconds"},
    {kMsgWriteTook, MessageKind::Debug, "WriteCD: Write took %03d_SECONDS% seconds"},
    {kMsgOnNetwork, MessageKind::Warning, "Filestream: File is located on a network drive"},
    {kMsgOnCdRom, MessageKind::Warning, "Filestream: File is located on a CD-ROM"},
    {kMsgOnRemovable, MessageKind::Warning, "Filestream: File is located on a removable disk"},
    {kMsgOnUnknownMedium, MessageKind::Warning,
     "Filestream: File is located on an unknown data medium"},
    {kMsgWriteExecutedTwice, MessageKind::Warning, "WriteCD: Write executed twice"},
    {kMsgWriteSettings, MessageKind::Info,
     "WriteCD: Speed:%d_SPEED%x Simulation:%d_SIMULATION% Disk At Once:%d_DAO% "
     "Multisession:%d_MULTISESSION% Finalized:%d_FINALIZED%"},
    {kMsgNotLowLevel, MessageKind::Debug, "Filestream: File is not opened in lowlevel mode"},
    {kMsgTrackTooShort, MessageKind::Info,
     "CanCDBeWritten: Track shorter than 2 seconds. Padded with 0 values to fill the 2-second "
     "minimum."},
    {kMsgBackupChopped, MessageKind::Debug, "BackupOnErrorStream chopped stream"},
    {kMsgDetachingCd, MessageKind::Debug, "WriteCD: Detaching CD"},
    {kMsgChecksOk, MessageKind::Debug, "WriteCD: Checks OK"},
    {kMsgFlushingCache, MessageKind::Debug, "Flushing cache"},
    {kMsgCacheFlushed, MessageKind::Debug, "Cache flushed"},
    {kMsgPlainMessage, MessageKind::Debug, "plainmessage"},
    {kMsgResettingDevice, MessageKind::Debug, "WriteCD:Resetting device"},
    {kMsgFillThreadStopped, MessageKind::Debug, "Buffer: Filling Thread stopped"},
    {kMsgFillNoMoreData, MessageKind::Debug,
     "Buffer: Filling loop stopped. no more data. Count:%d_BLOCKCOUNT% Read:%d_BLOCKSREAD%"},
    {kMsgFillCanceled, MessageKind::Debug, "Buffer: Filling loop stopped. canceled"},
    {kMsgStreamAttached, MessageKind::Debug,
     "Track(%02d_TRACK%): attached datastream (%d_BYTES% bytes). Track length: "
     "%02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%"},
    {kMsgWritingLeadIn, MessageKind::Info, "Writing lead-in"},
    {kMsgWritingData, MessageKind::Info, "Writing data"},
    {kMsgHighFrequencyPlainMessage, MessageKind::FrequentDebug, "high frequency plain message"},
    {kMsgLastString, MessageKind::Debug, "<Last string>"},
};

// Codes added after the first table, outside its range, in code order.
constexpr MessageRow kLaterMessageTable[] = {
    // The read-back after a write.
    {kMsgReadBackSessionOpen, MessageKind::Error, "The recorder reports the session is still open"},
    {kMsgReadBackNotFinalized, MessageKind::Error,
     "The recorder reports the disc is left open for more sessions, it was to be finalized"},
    {kMsgReadBackFinalized, MessageKind::Error,
     "The recorder reports the disc is finalized, it was to be left open for more sessions"},
    {kMsgReadBackTrackCount, MessageKind::Error,
     "The recorder reports %d_TRACKS% tracks, %d_WRITTEN% were written"},
    {kMsgReadBackTrackMoved, MessageKind::Error,
     "The recorder reports track %d_TRACK% at block %d_BLOCK%, it was written at %d_WRITTEN%"},
    {kMsgReadBackNotBlank, MessageKind::Error,
     "The recorder reports the disc is no longer blank after a simulation"},
    {kMsgReadBackChanged, MessageKind::Error,
     "The recorder reports the disc is no longer as it was before the simulation"},
    {kMsgCheckingDisc, MessageKind::Info, "Checking the disc..."},
    {kMsgDiscNotChecked, MessageKind::Info,
     "The recorder cannot tell what the disc holds; the disc was not checked."},
};

// Checks the two rules the binary search in FindMessage depends on: later codes lie outside the
// first table's range and rise strictly from row to row. If the first table covered 1 to 100,
// codes 200, 201, 205 would pass, while 200, 205, 201 would fail at the third row.
constexpr bool LaterRowsInCodeOrder() {
  for (size_t i = 0; i < std::size(kLaterMessageTable); ++i) {
    const int32_t code = kLaterMessageTable[i].code;
    // FindMessage sends a code inside this range to the first table without looking here, so a
    // later row with such a code could not be reached. Both ends count as inside.
    if (code >= kFirstMessageCode && code <= kLastMessageCode)
      return false;
    // The test of i comes first because the first row has no predecessor and i - 1 would wrap
    // around, size_t being unsigned. Comparing with >= refuses duplicates too: of two rows with
    // one code, the search would return the first and hide the second.
    if (i > 0 && kLaterMessageTable[i - 1].code >= code)
      return false;
  }
  return true;
}
// Evaluated by the compiler, so a row in the wrong place stops the build instead of making lookups
// miss at run time. A new later code goes where its number belongs, not simply at the end.
static_assert(LaterRowsInCodeOrder());

// The row of code c is found at c - kFirstMessageCode.
constexpr bool InCodeOrder() {
  // The code the next row must carry. With a range of 10 to 12 the rows must read 10, 11, 12, and
  // the counter ends at 13.
  int32_t expected = kFirstMessageCode;
  // The counter moves on with each comparison, so a gap, a duplicate or a swap shows up at the
  // first row out of place: 10, 12 fails at 12, where 11 was expected.
  for (const MessageRow& row : kMessageTable)
    if (row.code != expected++)
      return false;
  // The loop alone would accept a table that stops early or runs past the range. With a range of
  // 10 to 12, rows 10 and 11 leave the counter at 12 and a fourth row leaves it at 14; only 13
  // passes.
  return expected == kLastMessageCode + 1;
}
// FindMessage indexes the first table without comparing the row's code, so this check is what
// keeps it from returning a neighbour's text or reading past the end. A code added to the range
// needs its row at the matching position.
static_assert(InCodeOrder());

}  // namespace

// The span takes its length from the array, so it follows when rows are added. It points at
// constant data with static lifetime: callers own nothing and may keep it.
std::span<const MessageRow> MessageTable() {
  return kMessageTable;
}

// Unlike in the first table, a row's position here says nothing about its code, as gaps between
// codes are allowed. To get from a code to its row, use FindMessage rather than an index into this
// span.
std::span<const MessageRow> LaterMessageTable() {
  return kLaterMessageTable;
}

// Chooses the table by range, then indexes or searches it. The pointer refers to static data, so
// it stays valid for the whole run and must not be freed.
const MessageRow* FindMessage(int32_t code) {
  if (code < kFirstMessageCode || code > kLastMessageCode) {
    // Finds the first row whose code is not below the wanted one, which need not be a match. With
    // later codes 200, 201, 205, asking for 201 lands on its own row, 203 lands on 205, and 206
    // lands on the end.
    const auto* row =
        std::lower_bound(std::begin(kLaterMessageTable), std::end(kLaterMessageTable), code,
                         [](const MessageRow& r, int32_t c) { return r.code < c; });
    // The end test must come before the code is read, since there is no row behind the end
    // pointer. The equality test then turns a near miss, such as 203 landing on 205, into null.
    return row != std::end(kLaterMessageTable) && row->code == code ? row : nullptr;
  }
  // The range test above keeps the index within the table, also when the first code is negative:
  // with a range of -5 to 5, code -3 gives index 2. In this table index 2 is the row of
  // kMsgBufferUnderrun.
  return &kMessageTable[code - kFirstMessageCode];
}

// For a listed code the kind comes from its row, not from its sign. IsErrorCode looks at the sign
// alone, so a new error code has to be negative for the two to agree.
MessageKind KindOfMessage(int32_t code) {
  if (const MessageRow* row = FindMessage(code))
    return row->kind;
  // An unlisted code still gets a kind, so callers need no failure case: an unlisted -7 is an
  // Error, an unlisted 7 or 0 is Debug.
  return code < 0 ? MessageKind::Error : MessageKind::Debug;
}

// Serves the codes of both tables. The placeholders are still in the text; nothing is filled in
// here.
const char* MessageTemplate(int32_t code) {
  const MessageRow* row = FindMessage(code);
  // Each row holds a string literal, so the result is never null. No row has an empty text, so an
  // empty result means an unlisted code.
  return row ? row->text : "";
}

}  // namespace zelk
