// Disc-at-once: a whole session goes through one ring from block address 0,
// its tracks one after the other with 150 blocks of silence between them,
// framed by the driver's lead-in and lead-out.
#include "engine/drivers/driver_handle.h"
#include "engine/messages/report.h"
#include "engine/streams/backup_on_error_stream.h"
#include "engine/streams/zero_fill_stream.h"
#include "engine/write/write_process.h"

namespace zelk {

namespace {

constexpr uint32_t kGapBlocks = 150;

// The silence that brings a track's data, already completed to whole blocks,
// up to the length the layout gave the track. The driver's layout places every
// later track after that length, so a short track must fill it.
bool QueueLayoutPadding(IMessageSource* source, IBuffer* buffer, ITrack* track,
                        uint64_t streamBytes, uint32_t blockSize) {
  const uint64_t streamBlocks = (streamBytes + blockSize - 1) / blockSize;
  const auto layoutBlocks = static_cast<uint64_t>(track->GetLength() > 0 ? track->GetLength() : 0);
  if (layoutBlocks <= streamBlocks)
    return true;
  Ref<IDataStream> pad =
      MakeZeroFillStream(source, static_cast<uint32_t>(layoutBlocks - streamBlocks), blockSize);
  return pad && buffer->AddStream(pad.get(), kPadToBlock);
}

}  // namespace

bool WriteProcess::WriteSessionsDiscAtOnce(ICD* cd, const WriteSettings& settings, int32_t first) {
  bool ok = false;
  for (int32_t i = first; i < cd->GetSessionCount(); ++i) {
    Ref<ISession> session = adopt(cd->GetSession(i));
    Ref<ITrack> firstTrack = session ? adopt(session->GetTrack(0)) : nullptr;
    if (!firstTrack)
      return false;
    Ref<IBuffer> buffer =
        CreateWriteBuffer(settings.bufferSize, static_cast<uint32_t>(firstTrack->GetBlockSize()));
    firstTrack.reset();
    if (!buffer || !QueueSession(session.get(), buffer.get()))
      return false;
    Report(source_, Operation::Write, Phase::Begin, kMsgPreBuffering);
    ok = StartFilling(buffer.get()) && WriteQueuedSession(session.get(), settings, buffer.get());
    buffer->UnlockMemory();
    if (!ok)
      break;
    PlaceSessionTracks(session.get());
  }
  return ok;
}

bool WriteProcess::QueueSession(ISession* session, IBuffer* buffer) {
  const int32_t tracks = session->GetTrackCount();
  const uint32_t blockSize = buffer->GetBlockSize();
  for (int32_t j = 0; j < tracks; ++j) {
    Ref<ITrack> track = adopt(session->GetTrack(j));
    Ref<IDataStream> stream = track ? adopt(track->GetDataStream()) : nullptr;
    if (!stream)
      return false;
    stream->Reset();
    const uint64_t length = stream->GetLength();
    Ref<IDataStream> silence = MakeZeroFillStream(source_, 1, static_cast<uint32_t>(length));
    Ref<IDataStream> backed = MakeBackupOnErrorStream(
        source_, stream.get(), silence.get(), BackedTrack{track->GetTrackNumber(), blockSize});
    if (!backed || !buffer->AddStream(backed.get(), kPadToBlock) ||
        !QueueLayoutPadding(source_, buffer, track.get(), length, blockSize))
      return false;
    if (j < tracks - 1) {
      Ref<IDataStream> gap = MakeZeroFillStream(source_, kGapBlocks, blockSize);
      if (!gap || !buffer->AddStream(gap.get(), kPadToBlock))
        return false;
    }
  }
  return true;
}

bool WriteProcess::WriteQueuedSession(ISession* session, const WriteSettings& settings,
                                      IBuffer* buffer) {
  uint32_t writeAddress = 0;
  started_ = true;
  Report(source_, Operation::Write, Phase::Progress, kMsgRecordingCd,
         {{"SIMULATION", settings.simulation}});
  Report(source_, Operation::Write, Phase::Progress, kMsgWritingLeadIn);
  bool ok = false;
  if (!descriptor_.PrepareDiscAtOnce ||
      !descriptor_.PrepareDiscAtOnce(handle_, session, &settings)) {
    Report(source_, Operation::Write, Phase::Progress, kMsgResettingDevice);
  } else {
    // Some classes tell the unit their own factor again while preparing the
    // session; the log names the one the audio goes out at.
    const uint16_t speedSet = drivers::SpeedFactorSet(handle_);
    if (speedSet != 0 && speedSet != speedNamed_)
      ReportWriteSettings(settings);
    Report(source_, Operation::Write, Phase::Progress, kMsgWritingData);
    ok = WritePart(&writeAddress, buffer);
    Report(source_, Operation::Write, Phase::Progress,
           ok ? kMsgWritingLeadOut : kMsgResettingDevice);
  }
  // The unit closes the session in its own end of the write; a disc it could
  // not close is no written disc.
  const bool ended = descriptor_.EndDiscAtOnce && descriptor_.EndDiscAtOnce(handle_, session);
  ok = ok && ended;
  Report(source_, Operation::Write, Phase::Done, kMsgRecordingCompleted);
  started_ = false;
  return ok;
}

}  // namespace zelk
