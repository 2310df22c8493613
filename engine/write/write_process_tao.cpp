// Track-at-once: each session is announced to the driver, then each track is
// prepared, written from the address the driver gives and flushed; the
// session is closed after its last track. A track counts as written only when
// its cache was flushed, a session only when it was closed.
#include "engine/disc/track_layout.h"
#include "engine/messages/report.h"
#include "engine/streams/backup_on_error_stream.h"
#include "engine/streams/zero_fill_stream.h"
#include "engine/write/write_process.h"

namespace zelk {

namespace {

// A track shorter than two seconds is followed by silence up to that length.
constexpr uint32_t kMinimumTrackBlocks = 150;

}  // namespace

bool WriteProcess::WriteSessionsTrackAtOnce(ICD* cd, const WriteSettings& settings, int32_t first) {
  bool ok = false;
  for (int32_t i = first; i < cd->GetSessionCount(); ++i) {
    Ref<ISession> session = adopt(cd->GetSession(i));
    const bool lastSession = i + 1 == cd->GetSessionCount();
    if (!session || !descriptor_.SetTrackAtOnce ||
        !descriptor_.SetTrackAtOnce(handle_, session.get(), &settings))
      return false;
    ok = WriteTracks(session.get(), settings, lastSession);
    if (ok) {
      Report(source_, Operation::Write, Phase::Progress, kMsgWritingLeadOut);
      // A session that could not be closed leaves a disc no player reads:
      // the write has failed, however well its tracks went.
      ok = descriptor_.CloseSession && descriptor_.CloseSession(handle_, session.get());
    }
    if (!ok)
      ResetDevice();
    started_ = false;
    Report(source_, Operation::Write, Phase::Done, kMsgRecordingCompleted);
    // A later session written after a failed one would follow a session the
    // disc does not hold as planned.
    if (!ok)
      break;
  }
  return ok;
}

bool WriteProcess::WriteTracks(ISession* session, const WriteSettings& settings, bool lastSession) {
  const int32_t tracks = session->GetTrackCount();
  for (int32_t t = 0; t < tracks; ++t) {
    Ref<ITrack> track = adopt(session->GetTrack(t));
    if (!track || !WriteTrack(track.get(), settings, lastSession))
      return false;
  }
  return true;
}

bool WriteProcess::WriteTrack(ITrack* track, const WriteSettings& settings, bool lastSession) {
  Ref<IDataStream> stream = adopt(track->GetDataStream());
  if (!stream)
    return false;
  const uint64_t length = stream->GetLength();
  const auto blockSize = static_cast<uint32_t>(track->GetBlockSize());
  Ref<IDataStream> backed;
  {
    Ref<IDataStream> silence = MakeZeroFillStream(source_, 1, static_cast<uint32_t>(length));
    backed = MakeBackupOnErrorStream(source_, stream.get(), silence.get(),
                                     BackedTrack{track->GetTrackNumber(), blockSize});
  }
  stream.reset();
  Ref<IBuffer> buffer = CreateWriteBuffer(settings.bufferSize, blockSize);
  if (!buffer || !backed || !buffer->AddStream(backed.get(), kPadToBlock))
    return false;
  backed.reset();
  // The track's own data goes out completed to a whole block, so the
  // silence after it is counted from there: the track is written exactly as
  // long as the driver was told it is. Units that announce a track's areas
  // from that length end the track only when its last run ends there.
  const uint64_t dataBytes = (length + blockSize - 1) / blockSize * blockSize;
  const uint64_t minimumBytes = uint64_t{kMinimumTrackBlocks} * blockSize;
  if (dataBytes < minimumBytes) {
    Ref<IDataStream> pad =
        MakeZeroFillStream(source_, 1, static_cast<uint32_t>(minimumBytes - dataBytes));
    if (!pad || !buffer->AddStream(pad.get(), kPadToBlock))
      return false;
  }
  uint32_t reserved = 0;
  uint32_t writeAddress = 0;
  if (!descriptor_.SetTrackParameters ||
      !descriptor_.SetTrackParameters(handle_, track, &settings, lastSession ? 1 : 0, &reserved,
                                      &writeAddress))
    return false;
  // An address the driver could not find comes back as -1; blocks written
  // there would land nowhere the layout expects.
  if (static_cast<int32_t>(writeAddress) < 0)
    return false;
  placed_.push_back({track->GetTrackNumber(), static_cast<int32_t>(writeAddress)});
  Report(source_, Operation::Write, Phase::Progress, kMsgPreBuffering);
  if (!StartFilling(buffer.get())) {
    buffer->UnlockMemory();
    return false;
  }
  if (!started_)
    Report(source_, Operation::Write, Phase::Progress, kMsgRecordingCd);
  // The track's playing time as the user counts it: GetLengthMSF reads the
  // length as an address, two seconds on.
  const MsfTime playing = LengthToMsf(track->GetLength());
  Report(source_, Operation::Write, Phase::Progress, kMsgWritingTrack,
         {{"TRACK", track->GetTrackNumber()},
          {"MINUTES", playing.minutes},
          {"SECONDS", playing.seconds},
          {"FRAMES", playing.frames}});
  started_ = true;
  const bool written = WritePart(&writeAddress, buffer.get());
  const bool flushed =
      descriptor_.FlushCache && descriptor_.FlushCache(handle_, track, &settings,
                                                       lastSession ? 1 : 0, reserved, writeAddress);
  buffer->UnlockMemory();
  return written && flushed;
}

}  // namespace zelk
