/*
 * Changes the unit's write parameters page for speed and simulation, track format and
 * track-at-once writing, and moves arbitrary mode pages between the unit and page objects. The
 * page entries follow one path under the unit lock: read the page, alter single fields through the
 * Set functions, write the page back. No copy is kept between calls, so the unit itself carries
 * the settings from one entry to the next. MmcGetFreeBlocks changes the page only for the time of
 * its query. ModeSense and ModeSelect share SenseModePage, which finds a page within the mode data
 * around it.
 */
#include "engine/drivers/mmc_write_params.h"

#include <cstring>

#include "engine/devlib/byte_order.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/drv_mmc.h"
#include "engine/drivers/helpers_mmc.h"
#include "engine/drivers/helpers_mmccw.h"
#include "engine/drivers/mode_page.h"
#include "engine/drivers/write_entries.h"
#include "engine/messages/report.h"
#include "zelk/write_settings.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/mmc_write_params";

// Mode 2 data block types by the block size the track sends.
struct Mode2BlockType {
  int32_t blockSize;
  uint8_t dataBlockType;
};
constexpr Mode2BlockType kMode2BlockTypes[] = {
    {2048, 10}, {2056, 11}, {2324, 12}, {2332, 13}, {2336, 9},
};
constexpr uint8_t kMode1BlockType = 8;
constexpr uint8_t kAudioBlockType = 0;
constexpr uint8_t kCdDaOrCdRomSession = 0x00;
constexpr uint8_t kCdRomXaSession = 0x20;

// Page 05 as the unit reports it now; false after a location report.
bool ReadPage(DriverHandle* handle, ByteBlock& page) {
  // The Set functions index the page without checking, up to bytes 14 and 15 for the pause length,
  // so a page shorter than 16 bytes is turned away here.
  if (GetWriteParametersPage(handle, page) && page.size() >= kWpMinimumBytes)
    return true;
  PostLocation(handle, __LINE__, kFile);
  return false;
}

bool WritePage(DriverHandle* handle, const ByteBlock& page) {
  if (SetWriteParametersPage(handle, page))
    return true;
  PostLocation(handle, __LINE__, kFile);
  return false;
}

void ReportFailure(DriverHandle* handle, int32_t code, zelk::Phase phase) {
  zelk::Report(handle->messageSource, zelk::Operation::Write, phase, code);
}

}  // namespace

// The block size matters only for mode 2: 2336 gives block type 9 with session format 0x20, while
// mode 1 and audio get their fixed pair whatever the size. An empty result makes
// MmcSetTrackParameters fail before the page is written.
std::optional<TrackBlockFormat> BlockFormatOf(int32_t trackType, int32_t blockSize) {
  switch (trackType) {
    case zelk::kTrackTypeMode1:
      return TrackBlockFormat{kMode1BlockType, kCdDaOrCdRomSession};
    case zelk::kTrackTypeMode2:
      for (const Mode2BlockType& entry : kMode2BlockTypes) {
        if (entry.blockSize == blockSize)
          return TrackBlockFormat{entry.dataBlockType, kCdRomXaSession};
      }
      // An unlisted size is not an error: the session format is still set, and the block type
      // stays as the unit reported it.
      return TrackBlockFormat{std::nullopt, kCdRomXaSession};
    case zelk::kTrackTypeAudio:
      return TrackBlockFormat{kAudioBlockType, kCdDaOrCdRomSession};
    case 4:
      // Its format would come from a face no track of this engine has.
      return TrackBlockFormat{};
    default:
      return std::nullopt;
  }
}

// With simulate set, a byte of 0x41 becomes 0x51; without it, 0x51 goes back to 0x41.
void SetTestWrite(std::span<uint8_t> page, bool simulate) {
  page[kWpWriteType] = static_cast<uint8_t>((page[kWpWriteType] & ~kWpTestWriteBit) |
                                            (simulate ? kWpTestWriteBit : 0));
}

// The upper nibble must survive because it holds the test-write bit: 0x52 set to track-at-once
// becomes 0x51, still a simulation.
void SetWriteType(std::span<uint8_t> page, uint8_t writeType) {
  page[kWpWriteType] = static_cast<uint8_t>((page[kWpWriteType] & 0xF0) | (writeType & 0x0F));
}

void SetAudioPause(std::span<uint8_t> page, uint16_t frames) {
  devlib::PutBE16(&page[kWpAudioPauseLength], frames);
}

void SetTrackFields(std::span<uint8_t> page, const TrackBlockFormat& format, int32_t control,
                    uint8_t multiSession) {
  if (format.dataBlockType)
    page[kWpDataBlockType] =
        static_cast<uint8_t>((page[kWpDataBlockType] & 0xF0) | (*format.dataBlockType & 0x0F));
  // The test is for presence, not for a nonzero value: audio and mode 1 carry 0x00, which must
  // replace a 0x20 left by an earlier track.
  if (format.sessionFormat)
    page[kWpSessionFormat] = *format.sessionFormat;
  // Only bits 4 and 5 are kept here; SetMultiSession then fills bits 6 and 7. For example, 0xE5
  // with control 4 becomes 0x24, and multi-session 3 makes it 0xE4.
  page[kWpTrackMode] = static_cast<uint8_t>((page[kWpTrackMode] & 0x30) | (control & 0x0F));
  SetMultiSession(page, multiSession);
}

void SetMultiSession(std::span<uint8_t> page, uint8_t multiSession) {
  page[kWpTrackMode] =
      static_cast<uint8_t>((page[kWpTrackMode] & 0x3F) | ((multiSession & 0x03) << 6));
}

uint8_t MultiSessionOf(std::span<const uint8_t> page) {
  return static_cast<uint8_t>(page[kWpTrackMode] >> 6);
}

// The speed is set first, and a failure there leaves the page untouched. Success needs three
// things: the speed accepted, the page accepted and the test-write state confirmed.
bool MmcSetSpeedAndSimulation(DriverHandle* handle, zelk::ICD*,
                              const zelk::WriteSettings* settings) {
  if (!handle || !handle->device || !settings)
    return false;
  auto lock = LockUnit(handle);
  handle->device->ForgetSpeedSent();
  if (!handle->device->SetSpeed(static_cast<uint16_t>(settings->speed))) {
    PostLocation(handle, __LINE__, kFile);
    ReportFailure(handle, zelk::kMsgSetSpeedFailed, zelk::Phase::Failed);
    return false;
  }
  ByteBlock page;
  if (!ReadPage(handle, page))
    return false;
  SetTestWrite(page, settings->simulation != 0);
  if (!WritePage(handle, page))
    return false;
  // The unit took the page, but only its own answer shows that a simulation
  // stays one.
  if (handle->device->ConfirmTestWrite(devlib::kStatusOk, settings->simulation != 0) ==
      devlib::kStatusOk)
    return true;
  PostLocation(handle, __LINE__, kFile);
  ReportUnconfirmedSimulation(handle);
  return false;
}

// The page is written first, then the unit must become ready, and only then is it asked for the
// track's address. On failure writeAddress is left as it was, though the page may already have
// changed.
bool MmcSetTrackParameters(DriverHandle* handle, zelk::ITrack* track,
                           const zelk::WriteSettings* settings, uint8_t lastSession,
                           uint32_t* reservedOut, uint32_t* writeAddress) {
  if (!handle || !handle->device || !track || !settings)
    return false;
  auto lock = LockUnit(handle);
  ByteBlock page;
  if (!ReadPage(handle, page))
    return false;
  if (reservedOut)
    *reservedOut = 0;
  const std::optional<TrackBlockFormat> format =
      BlockFormatOf(track->GetTrackType(), track->GetBlockSize());
  if (!format)
    return false;
  const zelk::Ref<zelk::ICD> cd = zelk::adopt(track->GetCD());
  if (!cd)
    return false;
  // The disc is closed for good only when it is finalized and this is the last session; in the
  // other cases the field is 3 and a next session stays possible.
  const uint8_t multiSession =
      cd->IsFinalized() && lastSession ? kWpNoNextSession : kWpNextSessionAllowed;
  SetTrackFields(page, *format, track->GetControl(), multiSession);
  if (!WritePage(handle, page))
    return false;

  const DriverDescriptor* descriptor = handle->descriptor;
  // A descriptor without a WaitUntilReady entry fails the call; the wait is not optional here.
  if (!descriptor || !descriptor->WaitUntilReady || !descriptor->WaitUntilReady(handle, 0)) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  // -1 is the unit saying it cannot tell where the track goes.
  const int32_t address =
      descriptor->GetNextWritableAddress ? descriptor->GetNextWritableAddress(handle, track) : -1;
  if (address == -1) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  // Only -1 is an error. Other negative addresses pass through the cast with their bits unchanged,
  // so -150 becomes 0xFFFFFF6A.
  if (writeAddress)
    *writeAddress = static_cast<uint32_t>(address);
  return true;
}

// Reading the page afresh keeps the simulation bit and track fields that earlier entries stored in
// the unit.
bool MmcSetTrackAtOnce(DriverHandle* handle, zelk::ISession*, const zelk::WriteSettings*) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  ByteBlock page;
  if (!ReadPage(handle, page))
    return false;
  SetWriteType(page, kWpTrackAtOnce);
  SetAudioPause(page, kWpAudioPause);
  return WritePage(handle, page);
}

bool MmcCloseSession(DriverHandle* handle, zelk::ISession* session) {
  if (!handle || !handle->device)
    return false;
  if (CloseSessionCommand(handle, session))
    return true;
  // Nobody looks at this result, and an unclosed session leaves a disc no
  // player reads.
  ReportUnconsultedFailure(handle, __LINE__, kFile);
  return false;
}

uint32_t MmcGetFreeBlocks(DriverHandle* handle) {
  if (!handle || !handle->device)
    return 0;
  auto lock = LockUnit(handle);
  // The unit counts what a track-at-once track could still take; the page
  // is given back as it was found.
  ByteBlock page;
  const bool changed = GetWriteParametersPage(handle, page) && page.size() >= kWpMinimumBytes;
  // The copy must be taken before the Set functions alter the page, since it is what gets sent
  // back after the count.
  ByteBlock original = page;
  if (changed) {
    SetWriteType(page, kWpTrackAtOnce);
    SetAudioPause(page, kWpAudioPause);
    SetWriteParametersPage(handle, page);
  }
  // The count is asked for even when the page could not be read or was too short; the unit then
  // answers under its present settings.
  const uint32_t free = handle->device->GetFreeBlocks();
  if (changed)
    SetWriteParametersPage(handle, original);
  return free;
}

// The page span points into modeData, so the caller must keep that block alive and not resize it
// while using the span. The mask drops the page control bits for the search: a request for 0x45
// looks for page 0x05.
bool SenseModePage(DriverHandle* handle, int32_t pageByte, int32_t subpage, ByteBlock& modeData,
                   std::span<uint8_t>& page) {
  return ModeSense10(handle, static_cast<uint8_t>(pageByte), subpage, modeData) &&
         FindModePage(handle, modeData, pageByte & 0x3F, subpage, page);
}

zelk::IModePage* ModeSense(DriverHandle* handle, int32_t page, int32_t subpage) {
  if (!handle || !handle->device)
    return nullptr;
  auto lock = LockUnit(handle);
  ByteBlock data;
  std::span<uint8_t> found;
  if (!SenseModePage(handle, page, subpage, data, found)) {
    PostLocation(handle, __LINE__, kFile);
    ReportFailure(handle, zelk::kMsgModeSenseFailed, zelk::Phase::Progress);
    return nullptr;
  }
  zelk::Ref<zelk::IModePage> result =
      MakeModePage(static_cast<uint32_t>(found.size()), page, subpage);
  if (!result)
    return nullptr;
  std::memcpy(result->GetData(), found.data(), found.size());
  // Ownership of the page object passes to the caller, who must release it.
  return result.detach();
}

// The unit's current mode data serves as the frame: the caller's page is laid over the matching
// page in it, and the whole block is sent back.
bool ModeSelect(DriverHandle* handle, zelk::IModePage* page) {
  if (!handle || !handle->device || !page)
    return false;
  auto lock = LockUnit(handle);
  const int32_t code = page->GetPageCode();
  const int32_t subpage = page->GetSubpageCode();
  ByteBlock data;
  std::span<uint8_t> found;
  if (!SenseModePage(handle, code, subpage, data, found)) {
    PostLocation(handle, __LINE__, kFile);
    ReportFailure(handle, zelk::kMsgModeSelectFailed, zelk::Phase::Failed);
    return false;
  }
  // The smaller length wins. A shorter page leaves the remaining bytes as the unit reported them,
  // and a longer one is cut so that it cannot overrun the mode data.
  std::memcpy(found.data(), page->GetData(), std::min<size_t>(found.size(), page->GetLength()));
  PrepareModeSelect(handle, data, code, subpage);

  // ExecuteCdb takes outgoing data from the transfer buffer, so the finished block must be there
  // before the command runs.
  std::memcpy(handle->device->TransferBuffer(), data.data(), data.size());
  PostLocation(handle, __LINE__, kFile);
  PostDumpReport(handle, data.data(), data.size(), 8);
  // This is MODE SELECT(10) with the page format bit set; bytes 7 and 8 take the length of the
  // whole block, not of the page alone.
  uint8_t cdb[10] = {0x55, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  devlib::PutBE16(&cdb[7], static_cast<uint32_t>(data.size()));
  const bool selected =
      ExecuteCdb(handle, cdb, static_cast<uint32_t>(data.size()), devlib::kDataOut);
  PostLocation(handle, __LINE__, kFile);
  PostErrorTextReport(handle);
  // The device has already sent the page again after unit attentions; a
  // failure here means the unit does not hold it.
  if (selected)
    return true;
  ReportFailure(handle, zelk::kMsgModeSelectFailed, zelk::Phase::Failed);
  return false;
}

}  // namespace drivers
