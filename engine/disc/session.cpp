/*
 * Keeps the ordered track list of one session and, when the session is planned rather than read
 * from the disc, edits it for the client. Creating, moving and removing share one path: report the
 * start, refuse a read-only session, change the list, then have the disc lay out its plan again.
 * That pass comes back through this session to its tracks, which derive their number and start
 * address from their place in the list.
 */
#include "engine/disc/session.h"

#include <iterator>

#include "engine/disc/disc.h"
#include "engine/disc/track_layout.h"
#include "engine/messages/report.h"
#include "zelk/irecorder.h"

namespace zelk {

// Without a device, or with one that does not answer the query, source_ stays null and reports are
// made with a null source.
Session::Session(CD* cd, int32_t number, bool readOnly)
    : number_(number), readOnly_(readOnly), cd_(cd) {
  Ref<IDevice> device = adopt(cd->GetDevice());
  if (device)
    device->QueryInterface(kIdMessageSource, source_.put_void());
}

Session::~Session() {
  // Later tracks were laid out against earlier ones; they go first.
  while (!tracks_.empty())
    tracks_.pop_back();
}

ICD* Session::GetCD() {
  return share(static_cast<ICD*>(cd_)).detach();
}

bool Session::IsReadOnly() {
  return readOnly_;
}

int32_t Session::GetNumber() {
  return number_;
}

int32_t Session::GetTrackCount() {
  return static_cast<int32_t>(tracks_.size());
}

ITrack* Session::GetTrack(int32_t index) {
  return share(static_cast<ITrack*>(TrackAt(index))).detach();
}

// The number counts across the disc, not within the session: after a session that ends with track
// 3, the first track planned here is found as 4.
ITrack* Session::GetTrackByNumber(int32_t number) {
  for (const Ref<Track>& track : tracks_)
    if (track->GetTrackNumber() == number)
      return share(static_cast<ITrack*>(track.get())).detach();
  return nullptr;
}

ITrack* Session::CreateTrack(int32_t type, int32_t interfaceId) {
  IMessageSource* source = source_.get();
  Report(source, Operation::CreateTrack, Phase::Begin, kMsgCreateTrack, {{"SESSION", number_}});
  if (readOnly_) {
    Report(source, Operation::CreateTrack, Phase::Failed, kMsgCreateTrackReadOnly,
           {{"SESSION", number_}});
    return nullptr;
  }
  // Track numbers run across the whole disc.
  if (Ref<ITrack> lastPossible = adopt(cd_->FindTrack(kMaxTrackNumber))) {
    Report(source, Operation::CreateTrack, Phase::Failed, kMsgTooManyTracks);
    return nullptr;
  }
  Ref<ITrack> face;
  switch (type) {
    case kTrackTypeMode1:
      Report(source, Operation::CreateTrack, Phase::Progress, kMsgDataMode1Track);
      return nullptr;
    case kTrackTypeMode2:
      Report(source, Operation::CreateTrack, Phase::Progress, kMsgDataMode2Track);
      return nullptr;
    case kTrackTypeAudio: {
      Ref<Track> track = adopt<Track>(new TrackObject(this));
      // The query comes before the list is touched, so an interface the track lacks leaves the
      // plan as it was and frees the new track.
      if (!track->QueryInterface(interfaceId, face.put_void())) {
        Report(source, Operation::CreateTrack, Phase::Failed, kMsgCreateTrackQueryFailed);
        return nullptr;
      }
      Report(source, Operation::CreateTrack, Phase::Progress, kMsgAudioTrack);
      tracks_.push_back(std::move(track));
      break;
    }
    default:
      Report(source, Operation::CreateTrack, Phase::Failed, kMsgUnknownTrackType,
             {{"TRACKTYPE", type}});
      return nullptr;
  }
  // The track must be in the list by now, since its layout looks up its own index there; until
  // this call its number is still 0, which the next report would show.
  cd_->UpdateLayout();
  Report(source, Operation::CreateTrack, Phase::Progress, kMsgTrackCreated,
         {{"TRACK", tracks_.back()->GetTrackNumber()}});
  Report(source, Operation::CreateTrack, Phase::Done, kMsgNoError);
  return face.detach();
}

bool Session::MoveTrackBeforeTrack(ITrack* track, ITrack* before) {
  IMessageSource* source = source_.get();
  Report(source, Operation::MoveTrack, Phase::Begin, kMsgMoveTrack, {{"SESSION", number_}});
  if (readOnly_) {
    Report(source, Operation::MoveTrack, Phase::Failed, kMsgMoveTrackReadOnly,
           {{"SESSION", number_}});
    return false;
  }
  const int32_t a = IndexOfTrack(track);
  int32_t b = IndexOfTrack(before);
  if (a < 0 || b < 0) {
    Report(source, Operation::MoveTrack, Phase::Failed, kMsgMoveTrackNotFound);
    return false;
  }
  // Erasing shifts later tracks down by one, so a target behind the moved track needs its index
  // corrected. Moving A before C in A B C D: a is 0, b goes from 2 to 1, giving B A C D. Moving D
  // before B leaves b at 1 and gives A D B C.
  Ref<Track> moving = std::move(tracks_[a]);
  tracks_.erase(tracks_.begin() + a);
  if (b > a)
    --b;
  tracks_.insert(tracks_.begin() + b, std::move(moving));
  cd_->UpdateLayout();
  Report(source, Operation::MoveTrack, Phase::Done, kMsgNoError);
  return true;
}

bool Session::RemoveTrack(ITrack* track) {
  IMessageSource* source = source_.get();
  Report(source, Operation::RemoveTrack, Phase::Begin, kMsgRemoveTrack, {{"SESSION", number_}});
  if (readOnly_) {
    Report(source, Operation::RemoveTrack, Phase::Failed, kMsgRemoveTrackReadOnly,
           {{"SESSION", number_}});
    return false;
  }
  const int32_t index = IndexOfTrack(track);
  if (index < 0) {
    Report(source, Operation::RemoveTrack, Phase::Failed, kMsgRemoveTrackNotFound);
    return false;
  }
  tracks_.erase(tracks_.begin() + index);
  cd_->UpdateLayout();
  Report(source, Operation::RemoveTrack, Phase::Done, kMsgNoError);
  return true;
}

int32_t Session::IndexOfTrack(const ITrack* track) const {
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (static_cast<const ITrack*>(tracks_[i].get()) == track)
      return static_cast<int32_t>(i);
  return -1;
}

// Unlike CreateTrack, this neither checks for read-only nor starts a layout pass; it takes its own
// reference.
void Session::AddTrack(Track* track) {
  tracks_.push_back(share(track));
}

Ref<CD> Session::GetOwnerCD() const {
  return share(cd_);
}

// Front to back, because a new track computes its start from the one before it.
void Session::UpdateLayout(IDiscContents* contents) {
  for (const Ref<Track>& track : tracks_)
    track->UpdateLayout(contents);
}

Track* Session::TrackAt(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= tracks_.size())
    return nullptr;
  return tracks_[static_cast<size_t>(index)].get();
}

Track* Session::LastTrack() const {
  return tracks_.empty() ? nullptr : tracks_.back().get();
}

}  // namespace zelk
