#include "engine/drivers/write_entries.h"

#include <optional>
#include <string>

#include "engine/devlib/cw_config.h"
#include "engine/devlib/drv_trace.h"
#include "engine/devlib/long_write.h"
#include "engine/drivers/drv_cwtools.h"
#include "engine/drivers/helpers_mmc.h"
#include "engine/drivers/helpers_mmccw.h"
#include "engine/drivers/mmc_write_params.h"
#include "engine/messages/report.h"
#include "platform/clock.h"
#include "zelk/write_settings.h"

namespace drivers {
namespace {

constexpr const char* kFile = "engine/drivers/write_entries";

constexpr uint8_t kAudioKind = 4;
// CloseSession asks the unit to leave the disc open for another session.
constexpr int32_t kFixationMultisession = 8;

void ReportWriteSeconds(DriverHandle* handle, uint64_t seconds) {
  zelk::IMessageSource* source = handle->messageSource;
  if (!source || source->IsMessageFiltered(zelk::kMsgWriteTook))
    return;
  // The driver entries store their values under the template name only.
  const zelk::Ref<zelk::IValueBag> bag = zelk::adopt(source->CreateParams());
  if (bag)
    bag->SetValue("%_SECONDS%", static_cast<zelk::BagValue>(static_cast<uint32_t>(seconds)),
                  zelk::kValueInt);
  source->ReportMessage(zelk::Operation::Write, zelk::Phase::Progress, zelk::kMsgWriteTook,
                        bag.get());
}

// `data` null: the blocks are in the data buffer.
bool WriteBlocksWaiting(DriverHandle* handle, const uint8_t* data, uint32_t lba, uint32_t count,
                        uint32_t blockSize, uint8_t moreData, bool resendLongWrite) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  std::optional<devlib::LentDataOut> lent;
  if (data)
    lent.emplace(device, data, static_cast<uint32_t>(uint64_t{count} * blockSize));
  // Whatever command the class writes with, the disc is being written from
  // here on: an attention saying that it changed fails the write.
  device.BeginDiscWrite();
  const uint64_t startMs = platform::NowMs();
  bool started = false;
  bool completed = false;
  // The plain block writer fails a write the unit answers with "long write in
  // progress"; the tolerant one is for units that answer so while their
  // buffer drains. Such a unit has not taken the blocks: they go to it again,
  // after a short pause, as often as the recorder classes that resend a run
  // themselves.
  for (int resent = 0;; ++resent) {
    device.SetAsyncNext();
    // A write the device could not even start leaves nothing for the poll to
    // see, and the poll would take the silence for completion.
    started = device.Write_1(lba, count, moreData ? 1 : 0, static_cast<uint16_t>(blockSize)) ==
              devlib::kStatusOk;
    device.ClearAsyncNext();
    completed = WaitForCompletion(handle, kBlockWriteTimeoutSeconds, {});
    if (completed || !started || !resendLongWrite || resent == devlib::kLongWriteResends ||
        SenseTriple(handle) != kLongWriteInProgress)
      break;
    platform::SleepMs(devlib::kLongWritePauseMs);
  }
  const uint64_t seconds = (platform::NowMs() - startMs + 500) / 1000;
  if (seconds > kSlowBlockWriteSeconds)
    ReportWriteSeconds(handle, seconds);
  if (!started) {
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }
  return completed;
}

// Units that keep a write parameters page take the end of the disc from its
// multi-session field when the session is closed, whatever the fixation was
// told; the generic ATAPI recorder sets "next session allowed" with every
// track. A disc to be closed for good must say so there too, or it stays
// open and ordinary CD players cannot read it. A unit without the page is
// left alone; one that refuses the change has been told why by ModeSelect.
void MarkDiscClosedInWriteParameters(DriverHandle* handle) {
  ByteBlock modeData;
  std::span<uint8_t> page;
  if (!SenseModePage(handle, kWriteParametersPageCode, -1, modeData, page) ||
      page.size() < kWpMinimumBytes || MultiSessionOf(page) == kWpNoNextSession)
    return;
  ByteBlock changed(page.begin(), page.end());
  SetMultiSession(changed, kWpNoNextSession);
  if (!SetWriteParametersPage(handle, changed))
    PostLocation(handle, __LINE__, kFile);
}

}  // namespace

bool IsLastTrackOfSession(zelk::ITrack& track) {
  const zelk::Ref<zelk::ISession> session = zelk::adopt(track.GetSession());
  if (!session)
    return false;
  const zelk::Ref<zelk::ITrack> last = zelk::adopt(session->GetTrack(session->GetTrackCount() - 1));
  return last && last->GetTrackNumber() == track.GetTrackNumber();
}

bool ConfigAccepted(DriverHandle* handle, uint16_t status, int line, const char* file) {
  if (status == devlib::kStatusOk)
    return true;
  PostLocation(handle, line, file);
  PostErrorTextReport(handle);
  ReportUnconfirmedSimulation(handle);
  return false;
}

void ReportUnconsultedFailure(DriverHandle* handle, int line, const char* file) {
  PostLocation(handle, line, file);
  PostErrorTextReport(handle);
  zelk::Report(handle->messageSource, zelk::Operation::Write, zelk::Phase::Failed,
               zelk::kMsgCouldNotWrite);
}

int32_t GetNextWritableAddress(DriverHandle* handle, zelk::ITrack* track) {
  if (!track)
    return -1;
  return NextWritableAddress(handle, track->GetTrackType(), track->GetTrackNumber());
}

bool SetSpeedAndSimulation(DriverHandle* handle, zelk::ICD*, const zelk::WriteSettings* settings) {
  if (!handle || !handle->device || !settings)
    return false;
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  device.ForgetSpeedSent();
  if (!device.SetSpeed(static_cast<uint16_t>(settings->speed))) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  devlib::CwConfig config;
  if (!ConfigAccepted(handle, device.GetConfig(0, config), __LINE__, kFile))
    return false;
  config.testWrite = settings->simulation ? 1 : 0;
  if (!ConfigAccepted(handle, device.SetConfig(config, 0), __LINE__, kFile))
    return false;
  return true;
}

bool SetTrackParameters(DriverHandle* handle, zelk::ITrack* track,
                        const zelk::WriteSettings* settings, uint8_t, uint32_t* reservedOut,
                        uint32_t* writeAddress) {
  if (!handle || !handle->device || !track)
    return false;
  if (!settings) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  if (reservedOut)
    *reservedOut = 0;
  const int32_t type = track->GetTrackType();
  const int32_t kind = TrackTypeToCwTrackKind(handle, type);
  const int32_t mode = TrackTypeToCwMode(handle, type);
  if (kind == -1 || mode == -1) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }

  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  devlib::CwConfig config;
  if (!ConfigAccepted(handle, device.GetConfig(0, config), __LINE__, kFile))
    return false;
  const int32_t number = track->GetTrackNumber();
  config.blockSize = static_cast<uint16_t>(track->GetBlockSize());
  config.dataForm = 0;
  config.mediumFlags[devlib::kMediumAudioFlag] = kind == kAudioKind ? 1 : 0;
  config.trackMode = static_cast<int16_t>(mode);
  config.trackBytes[devlib::kTrackNumberByte] = static_cast<uint8_t>(number);
  if (device.SetConfig(config, 0) != devlib::kStatusOk) {
    zelk::DrvTraceText("set config failed.\n");
    PostLocation(handle, __LINE__, kFile);
    PostErrorTextReport(handle);
    return false;
  }

  // -1 is the unit saying it cannot tell; writing there would put the track
  // where nothing may go.
  const int32_t address = handle->descriptor && handle->descriptor->GetNextWritableAddress
                              ? handle->descriptor->GetNextWritableAddress(handle, track)
                              : -1;
  if (address == -1) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  if (writeAddress)
    *writeAddress = static_cast<uint32_t>(address);

  const zelk::Ref<zelk::ISession> session = zelk::adopt(track->GetSession());
  if (!session) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  const uint8_t last = IsLastTrackOfSession(*track) ? 1 : 0;
  if (device.WriteTrack(
          static_cast<uint8_t>(kind), static_cast<uint8_t>(mode), static_cast<uint8_t>(number), 0,
          0, static_cast<uint32_t>(track->GetLength()), address, last) != devlib::kStatusOk)
    ReportUnconsultedFailure(handle, __LINE__, kFile);
  return true;
}

bool FlushCache(DriverHandle* handle, zelk::ITrack* track, const zelk::WriteSettings*, uint8_t,
                uint32_t, uint32_t writeAddress) {
  if (!handle || !handle->device)
    return false;
  auto lock = LockUnit(handle);
  zelk::Report(handle->messageSource, zelk::Operation::Write, zelk::Phase::Progress,
               zelk::kMsgFlushingCache);
  uint16_t status;
  if (track) {
    const int32_t kind = TrackTypeToCwTrackKind(handle, track->GetTrackType());
    status =
        handle->device->Flush(1, 1, static_cast<uint8_t>(track->GetTrackNumber()), writeAddress,
                              static_cast<uint8_t>(kind), IsLastTrackOfSession(*track) ? 1 : 0);
  } else {
    status = handle->device->Flush(1, 1, 0, writeAddress, 0, 1);
  }
  // The unit could not put its cached blocks on the disc: the track is not
  // what was sent, and the write must not go on as if it were.
  if (status != devlib::kStatusOk) {
    ReportUnconsultedFailure(handle, __LINE__, kFile);
    return false;
  }
  zelk::Report(handle->messageSource, zelk::Operation::Write, zelk::Phase::Progress,
               zelk::kMsgCacheFlushed);
  return true;
}

bool CloseSession(DriverHandle* handle, zelk::ISession* session) {
  if (!handle || !handle->device || !session)
    return false;
  const zelk::Ref<zelk::ITrack> last = zelk::adopt(session->GetTrack(session->GetTrackCount() - 1));
  if (!last) {
    PostLocation(handle, __LINE__, kFile);
    return false;
  }
  const zelk::Ref<zelk::ICD> cd = zelk::adopt(session->GetCD());
  const bool leaveOpen = cd && cd->IsMultisession();
  const int32_t type = last->GetTrackType();
  auto lock = LockUnit(handle);
  if (!leaveOpen)
    MarkDiscClosedInWriteParameters(handle);
  // A session the unit did not close leaves a disc that no player reads; the
  // write that made it has failed.
  const bool closed =
      handle->device->Fixation(static_cast<uint8_t>(TrackTypeToCwTrackKind(handle, type)),
                               static_cast<uint8_t>(TrackTypeToCwMode(handle, type)),
                               leaveOpen ? kFixationMultisession : 0,
                               last->GetTrackNumber()) == devlib::kStatusOk;
  if (!closed)
    ReportUnconsultedFailure(handle, __LINE__, kFile);
  if (handle->descriptor && handle->descriptor->WaitUntilReady)
    handle->descriptor->WaitUntilReady(handle, kAfterFixationReadyMs);
  return closed;
}

bool WriteBlocks(DriverHandle* handle, uint32_t lba, uint32_t count, uint32_t blockSize,
                 uint8_t moreData) {
  return WriteBlocksWaiting(handle, nullptr, lba, count, blockSize, moreData, false);
}

bool WriteBlocksTolerant(DriverHandle* handle, uint32_t lba, uint32_t count, uint32_t blockSize,
                         uint8_t moreData) {
  return WriteBlocksWaiting(handle, nullptr, lba, count, blockSize, moreData, true);
}

bool WriteBlocksFrom(DriverHandle* handle, const uint8_t* data, uint32_t lba, uint32_t count,
                     uint32_t blockSize, uint8_t moreData) {
  return data && WriteBlocksWaiting(handle, data, lba, count, blockSize, moreData, false);
}

bool WriteBlocksFromTolerant(DriverHandle* handle, const uint8_t* data, uint32_t lba,
                             uint32_t count, uint32_t blockSize, uint8_t moreData) {
  return data && WriteBlocksWaiting(handle, data, lba, count, blockSize, moreData, true);
}

uint32_t GetFreeBlocks(DriverHandle* handle) {
  if (!handle || !handle->device)
    return 0;
  auto lock = LockUnit(handle);
  devlib::ScsiDevice& device = *handle->device;
  // The configuration the unit holds goes to it once more before the count
  // is asked for; neither answer changes the count the caller gets.
  devlib::CwConfig config;
  device.GetConfig(0, config);
  device.SetConfig(config, 0);
  return device.GetFreeBlocks();
}

}  // namespace drivers
