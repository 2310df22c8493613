/*
 * Runs one CD write from the last checks to the opened tray. WriteCD checks the plan, sets up the
 * recorder, resets the progress state and hands the new sessions to the disc-at-once or
 * track-at-once path. If that succeeds, the disc is compared with the tracks collected in placed_.
 * Finish then ends both good and failed writes, while the refusals before it unlock the tray
 * themselves and leave it closed.
 */
#include "engine/write/write_process.h"

#include "engine/drivers/driver_handle.h"
#include "engine/messages/report.h"
#include "engine/write/write_check.h"

namespace zelk {

namespace {

// Sessions, tracks or streams that cannot be had count as nothing. The sum is the divisor of
// WritePart's progress: 30 MB written of 120 MB reports 25, and a sum of 0 reports no writing
// progress.
uint64_t TotalStreamBytes(ICD* cd, int32_t first) {
  uint64_t total = 0;
  const int32_t sessions = cd->GetSessionCount();
  for (int32_t s = first; s < sessions; ++s) {
    Ref<ISession> session = adopt(cd->GetSession(s));
    if (!session)
      continue;
    const int32_t tracks = session->GetTrackCount();
    for (int32_t t = 0; t < tracks; ++t) {
      Ref<ITrack> track = adopt(session->GetTrack(t));
      Ref<IDataStream> stream = track ? adopt(track->GetDataStream()) : nullptr;
      if (stream)
        total += stream->GetLength();
    }
  }
  return total;
}

}  // namespace

bool WriteProcess::WriteCD(ICD* cd, const WriteSettings* settings) {
  if (!cd || !settings) {
    UnlockTray();
    return false;
  }
  if (cd->IsDiscChanged() || !cd->IsAttached()) {
    Report(source_, Operation::Write, Phase::Failed, kMsgCdLost);
    UnlockTray();
    return false;
  }
  // Flags of 0 leave out the read-through: streams are only reset and asked for their length.
  if (!CheckDiscCanBeWritten(source_, descriptor_, handle_, cd, settings, 0)) {
    Report(source_, Operation::Write, Phase::Failed, kMsgCanBeWrittenFailed);
    UnlockTray();
    return false;
  }
  // A driver without this entry fails the write, while a missing LockTray, OpenTray or ResetDevice
  // is just skipped.
  if (!descriptor_.SetSpeedAndSimulation ||
      !descriptor_.SetSpeedAndSimulation(handle_, cd, settings)) {
    Report(source_, Operation::Write, Phase::Failed, kMsgGeneralOptionsFailed);
    UnlockTray();
    return false;
  }
  const int32_t first = cd->FirstNewSessionIndex();
  if (first == -1) {
    UnlockTray();
    return false;
  }
  Report(source_, Operation::Write, Phase::Progress, kMsgChecksOk);
  started_ = false;
  // WritePart adds to this on each call, so it is cleared once per write and not per track.
  bytesWritten_ = 0;
  totalBytes_ = TotalStreamBytes(cd, first);
  multisession_ = cd->IsMultisession();
  finalized_ = cd->IsFinalized();
  ReportWriteSettings(*settings);
  placed_.clear();
  bool ok = settings->dao ? WriteSessionsDiscAtOnce(cd, *settings, first)
                          : WriteSessionsTrackAtOnce(cd, *settings, first);
  // The disc is read back only after a successful write, and a failed check makes the whole write
  // count as failed.
  ok = ok && CheckDisc(cd, *settings, first);
  Finish(cd, *settings, ok);
  return ok;
}

// The unit is asked before the tray opens: after that it may hold no disc.
bool WriteProcess::CheckDisc(ICD* cd, const WriteSettings& settings, int32_t first) {
  DiscExpectation asked;
  asked.simulation = settings.simulation != 0;
  asked.finalized = cd->IsFinalized();
  asked.before = TracksBefore(cd, first);
  asked.written = placed_;
  return CheckWrittenDisc(source_, descriptor_, handle_, asked);
}

// Appends to placed_, which WriteCD empties before the first session, so tracks of several
// sessions add up.
void WriteProcess::PlaceSessionTracks(ISession* session) {
  const int32_t tracks = session->GetTrackCount();
  for (int32_t t = 0; t < tracks; ++t) {
    Ref<ITrack> track = adopt(session->GetTrack(t));
    if (track)
      placed_.push_back({track->GetTrackNumber(), track->GetStartLBA()});
  }
}

void WriteProcess::Finish(ICD* cd, const WriteSettings& settings, bool ok) {
  // The lock goes first, so that the tray is free to open.
  UnlockTray();
  if (!settings.noEject && descriptor_.OpenTray)
    descriptor_.OpenTray(handle_);
  if (ok) {
    // A test write leaves the medium as it was, so the disc object still
    // describes it.
    if (!settings.simulation) {
      Report(source_, Operation::Write, Phase::Done, kMsgDetachingCd);
      cd->Detach();
    }
    Report(source_, Operation::Write, Phase::Done, kMsgNoError);
  } else {
    Report(source_, Operation::Write, Phase::Failed, kMsgWriteFailed);
  }
  // CreateWriteBuffer reuses this ring for tracks of equal block size; dropping it here ends that
  // reuse with the write.
  cachedBuffer_.reset();
}

// The ring is page-locked and filled once on this thread before the first
// block goes out; the fill thread then starts at this thread's priority, which
// WritePart raises only afterwards.
bool WriteProcess::StartFilling(IBuffer* buffer) {
  buffer->LockMemory();
  // If the first fill fails, the thread is not started.
  return buffer->Fill(nullptr) && buffer->AsyncFillBuffer();
}

void WriteProcess::ReportWriteSettings(const WriteSettings& settings) {
  // The factor the unit was told, which is not always the one chosen.
  const uint16_t speedSet = drivers::SpeedFactorSet(handle_);
  // A reported factor of 0 falls back to the speed in the settings.
  speedNamed_ = speedSet != 0 ? speedSet : settings.speed;
  Report(source_, Operation::Write, Phase::Progress, kMsgWriteSettings,
         {{"SPEED", static_cast<int32_t>(speedNamed_)},
          {"SIMULATION", settings.simulation},
          {"DAO", settings.dao},
          {"MULTISESSION", multisession_ ? 1 : 0},
          {"FINALIZED", finalized_ ? 1 : 0}});
}

void WriteProcess::UnlockTray() {
  if (descriptor_.LockTray)
    descriptor_.LockTray(handle_, 0);
}

void WriteProcess::ResetDevice() {
  Report(source_, Operation::Write, Phase::Progress, kMsgResettingDevice);
  if (descriptor_.ResetDevice)
    descriptor_.ResetDevice(handle_);
}

}  // namespace zelk
