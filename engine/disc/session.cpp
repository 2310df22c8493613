#include "engine/disc/session.h"

#include <iterator>

#include "engine/disc/disc.h"
#include "engine/disc/track_layout.h"
#include "engine/messages/report.h"
#include "zelk/irecorder.h"

namespace zelk {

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

ITrack* Session::GetTrackByNumber(int32_t number) {
  for (const Ref<Track>& track : tracks_)
    if (track->GetTrackNumber() == number)
      return share(static_cast<ITrack*>(track.get())).detach();
  return nullptr;
}

ITrack* Session::CreateTrack(int32_t type, int32_t interfaceId) {
  IMessageSource* source = source_.get();
  Report(source, Operation::CreateTrack, Phase::Begin, 26, {{"SESSION", number_}});
  if (readOnly_) {
    Report(source, Operation::CreateTrack, Phase::Failed, -11, {{"SESSION", number_}});
    return nullptr;
  }
  // Track numbers run across the whole disc.
  if (Ref<ITrack> lastPossible = adopt(cd_->FindTrack(kMaxTrackNumber))) {
    Report(source, Operation::CreateTrack, Phase::Failed, -28);
    return nullptr;
  }
  Ref<ITrack> face;
  switch (type) {
    case kTrackTypeMode1:
      Report(source, Operation::CreateTrack, Phase::Progress, 28);
      return nullptr;
    case kTrackTypeMode2:
      Report(source, Operation::CreateTrack, Phase::Progress, 29);
      return nullptr;
    case kTrackTypeAudio: {
      Ref<Track> track = adopt<Track>(new TrackObject(this));
      if (!track->QueryInterface(interfaceId, face.put_void())) {
        Report(source, Operation::CreateTrack, Phase::Failed, -9);
        return nullptr;
      }
      Report(source, Operation::CreateTrack, Phase::Progress, 27);
      tracks_.push_back(std::move(track));
      break;
    }
    default:
      Report(source, Operation::CreateTrack, Phase::Failed, -10, {{"TRACKTYPE", type}});
      return nullptr;
  }
  cd_->UpdateLayout();
  Report(source, Operation::CreateTrack, Phase::Progress, 30,
         {{"TRACK", tracks_.back()->GetTrackNumber()}});
  Report(source, Operation::CreateTrack, Phase::Done, 0);
  return face.detach();
}

bool Session::MoveTrackBeforeTrack(ITrack* track, ITrack* before) {
  IMessageSource* source = source_.get();
  Report(source, Operation::MoveTrack, Phase::Begin, 31, {{"SESSION", number_}});
  if (readOnly_) {
    Report(source, Operation::MoveTrack, Phase::Failed, -12, {{"SESSION", number_}});
    return false;
  }
  const int32_t a = IndexOfTrack(track);
  int32_t b = IndexOfTrack(before);
  if (a < 0 || b < 0) {
    Report(source, Operation::MoveTrack, Phase::Failed, -13);
    return false;
  }
  Ref<Track> moving = std::move(tracks_[a]);
  tracks_.erase(tracks_.begin() + a);
  if (b > a)
    --b;
  tracks_.insert(tracks_.begin() + b, std::move(moving));
  cd_->UpdateLayout();
  Report(source, Operation::MoveTrack, Phase::Done, 0);
  return true;
}

bool Session::RemoveTrack(ITrack* track) {
  IMessageSource* source = source_.get();
  Report(source, Operation::RemoveTrack, Phase::Begin, 32, {{"SESSION", number_}});
  if (readOnly_) {
    Report(source, Operation::RemoveTrack, Phase::Failed, -14, {{"SESSION", number_}});
    return false;
  }
  const int32_t index = IndexOfTrack(track);
  if (index < 0) {
    Report(source, Operation::RemoveTrack, Phase::Failed, -15);
    return false;
  }
  tracks_.erase(tracks_.begin() + index);
  cd_->UpdateLayout();
  Report(source, Operation::RemoveTrack, Phase::Done, 0);
  return true;
}

int32_t Session::IndexOfTrack(const ITrack* track) const {
  for (size_t i = 0; i < tracks_.size(); ++i)
    if (static_cast<const ITrack*>(tracks_[i].get()) == track)
      return static_cast<int32_t>(i);
  return -1;
}

void Session::AddTrack(Track* track) {
  tracks_.push_back(share(track));
}

Ref<CD> Session::GetOwnerCD() const {
  return share(cd_);
}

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
