#include "engine/messages/message_table.h"

#include <algorithm>
#include <iterator>

namespace zelk {
namespace {

// One row per code in code order; the texts are the engine's English
// templates, placeholders and all, exactly as clients have always seen them.
constexpr MessageRow kMessageTable[] = {
    {-57, MessageKind::Error, "<First string>"},
    {-56, MessageKind::Error, "User aborted process."},
    {-55, MessageKind::Error, "WriteCD: Buffer underrun."},
    {-54, MessageKind::Error, "Buffer: AsyncFillBuffer running"},
    {-53, MessageKind::Error, "SetSpeed failed"},
    {-52, MessageKind::Error, "SetConfig failed"},
    {-51, MessageKind::Error, "Mode sense failed"},
    {-50, MessageKind::Error, "Mode select failed"},
    {-49, MessageKind::Error, "SetWriteParams verify failed"},
    {-48, MessageKind::Error, "WriteCD: CD lost"},
    {-47, MessageKind::Error, "WriteCD: CanBeWritten failed"},
    {-46, MessageKind::Error, "WriteCD: General options failed"},
    {-45, MessageKind::Error, "CanCDBeWritten: GetWriterCaps failed"},
    {-44, MessageKind::Error, "CanCDBeWritten: No new session"},
    {-43, MessageKind::Error, "WriteCD: Failed"},
    {-42, MessageKind::Error, "Attaching to mismatched cd"},
    {-41, MessageKind::Error, "CD: CD not pseudo attached"},
    {-40, MessageKind::Error, "CD: CD not attached"},
    {-39, MessageKind::Error, "CanCDBeWritten: Datastream of Track %d_TRACK%: Skip failed"},
    {-38, MessageKind::Error, "CanCDBeWritten: Datastream of Track %d_TRACK%: Read failed"},
    {-37, MessageKind::Error, "CanCDBeWritten: Datastream of Track %d_TRACK%: Reset failed"},
    {-36, MessageKind::Error,
     "CanCDBeWritten: Datastream of Track %d_TRACK%: GetLength is not consistent with stream"},
    {-35, MessageKind::Error, "CanCDBeWritten: No data stream attached to track %d_TRACK%"},
    {-34, MessageKind::Error, "CanCDBeWritten: Capacity of data medium exceeded"},
    {-33, MessageKind::Error, "CanCDBeWritten: DAO mode not supported"},
    {-32, MessageKind::Error,
     "CanCDBeWritten: CD recorder cannot append to a multisession CD in Disk At Once mode"},
    {-31, MessageKind::Error,
     "CanCDBeWritten: Must finalize, multisession not permitted in Disk At Once mode"},
    {-30, MessageKind::Error,
     "CanCDBeWritten: Additional recording sessions can only be added to a multisession CD"},
    {-29, MessageKind::Error, "CanCDBeWritten: Recording sessions cannot be empty"},
    {-28, MessageKind::Error,
     "CreateTrack: CD already contains 99 tracks, no more tracks permitted"},
    {-27, MessageKind::Error, "FileStream: Not enough data read"},
    {-26, MessageKind::Error, "FileStream: GetFullPathname failed"},
    {-25, MessageKind::Error, "Could not write to device"},
    {-24, MessageKind::Error, "Buffer has to hold at least %d_BLOCKS% blocks"},
    {-23, MessageKind::Error, "Stream object test failed"},
    {-22, MessageKind::Error, "CD is read-only"},
    {-21, MessageKind::Error, "Stream: More bytes requested than supported by the stream length"},
    {-20, MessageKind::Error, "FileStream: The file read by the file stream was changed"},
    {-19, MessageKind::Error, "FileIO Error"},
    {-18, MessageKind::Error, "WriteCD: Track length not equal to read stream length"},
    {-17, MessageKind::Error, "Buffer: Fill Readstream larger than initially reported"},
    {-16, MessageKind::Error, "Buffer: Fill ReadStream, read failed, skipping stream"},
    {-15, MessageKind::Error, "RemoveTrack: Failed, track not found"},
    {-14, MessageKind::Error,
     "RemoveTrack: Failed, session %2d_SESSION% is read-only (written to CD)"},
    {-13, MessageKind::Error, "MoveTrackBeforeTrack: Failed, one of the tracks not found"},
    {-12, MessageKind::Error,
     "MoveTrackBeforeTrack: Failed, session %2d_SESSION% is read-only (written to CD)"},
    {-11, MessageKind::Error,
     "CreateTrack: Failed, session %02d_SESSION% is read-only (written to CD)"},
    {-10, MessageKind::Error, "CreateTrack: Unkown track type %d_TRACKTYPE%"},
    {-9, MessageKind::Error, "CreateTrack: QueryInterface failed"},
    {-8, MessageKind::Error,
     "RemoveSession: Session %1d_SESSION% could not be removed either because it was not attached "
     "to the CD-ROM object or it was not removable (i.e. written to CD)"},
    {-7, MessageKind::Error,
     "SetMultisession (%1d_ENABLE%): More than one session on the CD-ROM. The CD-ROM needs to be "
     "multisession"},
    {-6, MessageKind::Error, "Track %02x_TRACK%h: with illegal session number found"},
    {-5, MessageKind::Error, "Tray not unlocked"},
    {-4, MessageKind::Error, "Tray not locked"},
    {-3, MessageKind::Error, "Tray not closed"},
    {-2, MessageKind::Error, "Tray not opened"},
    {-1, MessageKind::Error, "Unknown"},
    {0, MessageKind::Debug, "No error"},
    {1, MessageKind::Debug, "Empty recordable disc mounted"},
    {2, MessageKind::Debug, "Appendable recordable disc mounted"},
    {3, MessageKind::Debug, "Complete disc mounted"},
    {4, MessageKind::Debug, "Other disc mounted"},
    {5, MessageKind::Debug, "%d_SESSIONS% sessions found"},
    {6, MessageKind::Debug, "Detecting inserted cd-rom"},
    {7, MessageKind::Debug, "CD detected"},
    {8, MessageKind::Debug, "CD not detected"},
    {9, MessageKind::Debug, "Opening tray"},
    {10, MessageKind::Debug, "Tray opened"},
    {11, MessageKind::Debug, "Closing tray"},
    {12, MessageKind::Debug, "Tray closed"},
    {13, MessageKind::Debug, "Locking tray. (Count: %d_COUNT%)"},
    {14, MessageKind::Debug, "Unlocking tray. (Count: %d_COUNT%)"},
    {15, MessageKind::Debug, "Tray locked"},
    {16, MessageKind::Debug, "Tray unlocked"},
    {17, MessageKind::Debug,
     "Track %02x_TRACK%h: found in session %02d_SESSION% (LBA: %07d_LBA% Control:%d_CONTROL% "
     "PMA:%d_HASPMA% Length:%d_LENGTH% alt. Length:%d_ALTLENGTH%)"},
    {18, MessageKind::Debug, "Track %02x_TRACK%h: TrackInformation not found"},
    {19, MessageKind::Debug, "Track %02x_TRACK%h: PMA not found"},
    {20, MessageKind::Debug, "SetMultisession (%1d_ENABLE%)"},
    {21, MessageKind::Debug, "SetMultisession (%1d_ENABLE%):forces cd to be finalized"},
    {22, MessageKind::Debug, "SetFinalized(%1d_ENABLE%)"},
    {23, MessageKind::Debug, "SetFinalized(%1d_ENABLE%): forces cd to be multisession"},
    {24, MessageKind::Debug, "CreateSession: Session %02d_SESSION%"},
    {25, MessageKind::Debug, "RemoveSession: Session %02d_SESSION%"},
    {26, MessageKind::Debug, "CreateTrack: in Session %02d_SESSION%"},
    {27, MessageKind::Debug, "CreateTrack: audio track"},
    {28, MessageKind::Debug, "CreateTrack: data mode 1 track"},
    {29, MessageKind::Debug, "CreateTrack: data mode 2 track"},
    {30, MessageKind::Debug, "CreateTrack: track created at index %2d_TRACK%"},
    {31, MessageKind::Debug, "MoveTrackBeforeTrack: Session %2d_SESSION%"},
    {32, MessageKind::Debug, "RemoveTrack: in Session %2d_SESSION%"},
    {33, MessageKind::FrequentDebug, "Buffer::Read start"},
    {34, MessageKind::FrequentDebug,
     "Buffer::Read Write Cursor:%03d_WRITECURSOR% Read Cursor:%03d_READCURSOR% Diff:%03d_DIFF% "
     "Length Part1:%05d_PART1% Length Part2:%03d_PART2%"},
    {35, MessageKind::FrequentDebug, "Buffer::Read returned zero blocks"},
    {36, MessageKind::FrequentDebug, "WriteCD: write_part blocks:%d_BLOCKS% done"},
    {37, MessageKind::Info, "Recording CD"},
    {38, MessageKind::Info, "CD recording completed"},
    {39, MessageKind::Info, "Pre-buffering data..."},
    {40, MessageKind::Info,
     "Writing track: %02d_TRACK% (Length: %02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%)"},
    {41, MessageKind::Info, "Writing lead-out"},
    {42, MessageKind::Warning, "BackupOnErrorStream activated"},
    {43, MessageKind::Debug, "Buffer::Read Read Cursor not aligned to buffer size"},
    {44, MessageKind::Debug, "Filestream: ReadFile(%05d_LENGTH%) took %03d_SECONDS% seconds"},
    {45, MessageKind::Debug, "WriteCD: Write took %03d_SECONDS% seconds"},
    {46, MessageKind::Warning, "Filestream: File is located on a network drive"},
    {47, MessageKind::Warning, "Filestream: File is located on a CD-ROM"},
    {48, MessageKind::Warning, "Filestream: File is located on a removable disk"},
    {49, MessageKind::Warning, "Filestream: File is located on an unknown data medium"},
    {50, MessageKind::Warning, "WriteCD: Write executed twice"},
    {51, MessageKind::Info,
     "WriteCD: Speed:%d_SPEED%x Simulation:%d_SIMULATION% Disk At Once:%d_DAO% "
     "Multisession:%d_MULTISESSION% Finalized:%d_FINALIZED%"},
    {52, MessageKind::Debug, "Filestream: File is not opened in lowlevel mode"},
    {53, MessageKind::Info,
     "CanCDBeWritten: Track shorter than 2 seconds. Padded with 0 values to fill the 2-second "
     "minimum."},
    {54, MessageKind::Debug, "BackupOnErrorStream chopped stream"},
    {55, MessageKind::Debug, "WriteCD: Detaching CD"},
    {56, MessageKind::Debug, "WriteCD: Checks OK"},
    {57, MessageKind::Debug, "Flushing cache"},
    {58, MessageKind::Debug, "Cache flushed"},
    {59, MessageKind::Debug, "plainmessage"},
    {60, MessageKind::Debug, "WriteCD:Resetting device"},
    {61, MessageKind::Debug, "Buffer: Filling Thread stopped"},
    {62, MessageKind::Debug,
     "Buffer: Filling loop stopped. no more data. Count:%d_BLOCKCOUNT% Read:%d_BLOCKSREAD%"},
    {63, MessageKind::Debug, "Buffer: Filling loop stopped. canceled"},
    {64, MessageKind::Debug,
     "Track(%02d_TRACK%): attached datastream (%d_BYTES% bytes). Track length: "
     "%02d_MINUTES%:%02d_SECONDS%:%02d_FRAMES%"},
    {65, MessageKind::Info, "Writing lead-in"},
    {66, MessageKind::Info, "Writing data"},
    {67, MessageKind::FrequentDebug, "high frequency plain message"},
    {68, MessageKind::Debug, "<Last string>"},
};

// Codes added after the first table, outside its range, in code order.
constexpr MessageRow kLaterMessageTable[] = {
    // The read-back after a write.
    {-120, MessageKind::Error, "The recorder reports the session is still open"},
    {-119, MessageKind::Error,
     "The recorder reports the disc is left open for more sessions, it was to be finalized"},
    {-118, MessageKind::Error,
     "The recorder reports the disc is finalized, it was to be left open for more sessions"},
    {-117, MessageKind::Error, "The recorder reports %d_TRACKS% tracks, %d_WRITTEN% were written"},
    {-116, MessageKind::Error,
     "The recorder reports track %d_TRACK% at block %d_BLOCK%, it was written at %d_WRITTEN%"},
    {-115, MessageKind::Error,
     "The recorder reports the disc is no longer blank after a simulation"},
    {-114, MessageKind::Error,
     "The recorder reports the disc is no longer as it was before the simulation"},
    {120, MessageKind::Info, "Checking the disc..."},
    {121, MessageKind::Info,
     "The recorder cannot tell what the disc holds; the disc was not checked."},
};

constexpr bool LaterRowsInCodeOrder() {
  for (size_t i = 0; i < std::size(kLaterMessageTable); ++i) {
    const int32_t code = kLaterMessageTable[i].code;
    if (code >= kFirstMessageCode && code <= kLastMessageCode)
      return false;
    if (i > 0 && kLaterMessageTable[i - 1].code >= code)
      return false;
  }
  return true;
}
static_assert(LaterRowsInCodeOrder());

// The row of code c is found at c - kFirstMessageCode.
constexpr bool InCodeOrder() {
  int32_t expected = kFirstMessageCode;
  for (const MessageRow& row : kMessageTable)
    if (row.code != expected++)
      return false;
  return expected == kLastMessageCode + 1;
}
static_assert(InCodeOrder());

}  // namespace

std::span<const MessageRow> MessageTable() {
  return kMessageTable;
}

std::span<const MessageRow> LaterMessageTable() {
  return kLaterMessageTable;
}

const MessageRow* FindMessage(int32_t code) {
  if (code < kFirstMessageCode || code > kLastMessageCode) {
    const auto* row =
        std::lower_bound(std::begin(kLaterMessageTable), std::end(kLaterMessageTable), code,
                         [](const MessageRow& r, int32_t c) { return r.code < c; });
    return row != std::end(kLaterMessageTable) && row->code == code ? row : nullptr;
  }
  return &kMessageTable[code - kFirstMessageCode];
}

MessageKind KindOfMessage(int32_t code) {
  if (const MessageRow* row = FindMessage(code))
    return row->kind;
  return code < 0 ? MessageKind::Error : MessageKind::Debug;
}

const char* MessageTemplate(int32_t code) {
  const MessageRow* row = FindMessage(code);
  return row ? row->text : "";
}

}  // namespace zelk
