// One recording session of a disc: read from the disc (read-only) or planned
// for writing. Its track list is the recording order.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disc/track.h"
#include "zelk/idisc.h"
#include "zelk/idisc_contents.h"
#include "zelk/ievents.h"
#include "zelk/object_impl.h"

namespace zelk {

class CD;

class Session final : public Object<ISession, kIdSession> {
 public:
  // The disc owns the session; the session keeps only a plain pointer back.
  Session(CD* cd, int32_t number, bool readOnly);

  // The count as it was before the increment.
  int32_t AddRef() override { return Object::AddRef() - 1; }

  ICD* GetCD() override;
  bool IsReadOnly() override;
  int32_t GetNumber() override;
  int32_t GetTrackCount() override;
  ITrack* GetTrack(int32_t index) override;
  ITrack* GetTrackByNumber(int32_t number) override;
  ITrack* CreateTrack(int32_t type, int32_t interfaceId) override;
  bool MoveTrackBeforeTrack(ITrack* track, ITrack* before) override;
  bool RemoveTrack(ITrack* track) override;

  int32_t IndexOfTrack(const ITrack* track) const;
  void AddTrack(Track* track);
  Ref<CD> GetOwnerCD() const;
  void UpdateLayout(IDiscContents* contents);

  // Borrowed; null outside the list.
  Track* TrackAt(int32_t index) const;
  Track* LastTrack() const;

 private:
  ~Session() override;

  int32_t number_;
  bool readOnly_;
  Ref<IMessageSource> source_;
  CD* cd_;
  std::vector<Ref<Track>> tracks_;
};

}  // namespace zelk
