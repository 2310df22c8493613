#include "engine/write/write_check.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/disc/track_layout.h"
#include "engine/messages/report.h"

namespace zelk {

namespace {

constexpr uint32_t kReadPassBytes = 65536;
// Shorter tracks are padded by the write process; the check only says so.
constexpr uint64_t kMinimumTrackBlocks = 150;

void Refuse(IMessageSource* source, int32_t code) {
  Report(source, Operation::CanBeWritten, Phase::Failed, code);
}

void RefuseTrack(IMessageSource* source, int32_t code, ITrack* track) {
  Report(source, Operation::CanBeWritten, Phase::Failed, code,
         {{"TRACK", track->GetTrackNumber()}});
}

bool DiscAtOnceAllowed(IMessageSource* source, const drivers::DriverDescriptor& descriptor,
                       drivers::DriverHandle* handle, ICD* cd, int32_t first) {
  drivers::WriterCapsRecord caps{};
  if (!descriptor.GetWriterCaps || !descriptor.GetWriterCaps(handle, &caps)) {
    Refuse(source, kMsgWriterCapsFailed);
    return false;
  }
  if (!caps.daoSupported) {
    Refuse(source, kMsgDaoNotSupported);
    return false;
  }
  if (first != 0) {
    Refuse(source, kMsgDaoCannotAppend);
    return false;
  }
  if (!cd->IsFinalized() || cd->IsMultisession()) {
    Refuse(source, kMsgDaoMustFinalize);
    return false;
  }
  return true;
}

// Reads the stream through once. A stream that delivers nothing while it
// claims neither its end nor an error would keep the pass going for ever; it
// ends the pass, and the byte count then tells the caller what went wrong.
bool ReadPass(IMessageSource* source, ITrack* track, IDataStream* stream, uint64_t length) {
  bool ok = true;
  std::vector<uint8_t> work(kReadPassBytes);
  uint64_t sum = 0;
  while (!stream->IsEOF()) {
    const uint32_t got = stream->ReadSome(work.data(), kReadPassBytes);
    sum += got;
    if (stream->HasError()) {
      RefuseTrack(source, kMsgStreamReadFailed, track);
      ok = false;
      break;
    }
    if (got == 0)
      break;
  }
  if (sum != length) {
    RefuseTrack(source, kMsgStreamLengthInconsistent, track);
    ok = false;
  }
  return ok;
}

// True when the track's stream may be written.
bool TrackUsable(IMessageSource* source, ITrack* track, uint32_t checkFlags) {
  Ref<IDataStream> stream = adopt(track->GetDataStream());
  if (!stream) {
    RefuseTrack(source, kMsgNoDataStream, track);
    return false;
  }
  bool failed = false;
  const uint64_t length = stream->GetLength();
  const auto blockSize = static_cast<uint64_t>(track->GetBlockSize());
  if (length < kMinimumTrackBlocks * blockSize)
    Report(source, Operation::CanBeWritten, Phase::Progress, kMsgTrackTooShort);
  if (!stream->Reset()) {
    RefuseTrack(source, kMsgStreamResetFailed, track);
    failed = true;
  }
  if (checkFlags & kCheckReadStreams) {
    if (!stream->Skip(static_cast<uint32_t>(length))) {
      RefuseTrack(source, kMsgStreamSkipFailed, track);
      failed = true;
    }
    if (!stream->Reset()) {
      RefuseTrack(source, kMsgStreamResetFailed, track);
      failed = true;
    }
    if (!ReadPass(source, track, stream.get(), length))
      failed = true;
    if (!stream->Reset()) {
      RefuseTrack(source, kMsgStreamResetFailed, track);
      failed = true;
    }
    if (checkFlags & kCheckStreamsAdvise)
      failed = false;
  }
  return !failed;
}

// Counts the session's tracks into `tracksToWrite`.
bool SessionUsable(IMessageSource* source, ISession* session, uint32_t checkFlags,
                   int64_t& tracksToWrite) {
  const int32_t tracks = session->GetTrackCount();
  if (tracks <= 0) {
    Refuse(source, kMsgEmptySession);
    return false;
  }
  for (int32_t t = 0; t < tracks; ++t) {
    Ref<ITrack> track = adopt(session->GetTrack(t));
    if (!track) {
      Refuse(source, kMsgEmptySession);
      return false;
    }
    if (!TrackUsable(source, track.get(), checkFlags))
      return false;
    ++tracksToWrite;
  }
  return true;
}

}  // namespace

bool CheckDiscCanBeWritten(IMessageSource* source, const drivers::DriverDescriptor& descriptor,
                           drivers::DriverHandle* handle, ICD* cd, const WriteSettings* settings,
                           uint32_t checkFlags) {
  if (!cd || !settings)
    return false;
  const int32_t first = cd->FirstNewSessionIndex();
  if (first == -1) {
    Refuse(source, kMsgNoNewSession);
    return false;
  }
  if (settings->dao && !DiscAtOnceAllowed(source, descriptor, handle, cd, first))
    return false;
  const int32_t sessions = cd->GetSessionCount();
  if (sessions > 1 && !cd->IsMultisession()) {
    Refuse(source, kMsgSessionsNeedMultisession);
    return false;
  }
  int64_t tracksToWrite = 0;
  for (int32_t s = first; s < sessions; ++s) {
    Ref<ISession> session = adopt(cd->GetSession(s));
    if (!session) {
      Refuse(source, kMsgEmptySession);
      return false;
    }
    if (!SessionUsable(source, session.get(), checkFlags, tracksToWrite))
      return false;
  }
  // The free blocks are known only for a disc read from this recorder; a
  // plan on anything else cannot be said to fit.
  if (!cd->IsAttached()) {
    Refuse(source, kMsgCdNotAttached);
    return false;
  }
  // The free blocks a unit reports run to the last possible start of the
  // lead-out; a plan that fills them to the last block would leave no room
  // for the run-out of its tracks and fail on the final write, after the
  // whole disc was burnt.
  // The report carries how many blocks are missing, so that a client can
  // tell the user by how much the plan is too long.
  const int64_t runOut = settings->dao ? 0 : tracksToWrite * kRunOutBlocks;
  const int64_t missing = runOut - cd->GetRemainingBlocks();
  if (missing > 0) {
    Report(source, Operation::CanBeWritten, Phase::Failed, kMsgCapacityExceeded,
           {{"BLOCKS", static_cast<int32_t>(std::min<int64_t>(missing, INT32_MAX))}});
    return false;
  }
  return true;
}

}  // namespace zelk
