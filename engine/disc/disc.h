// The disc in one recorder: what was read from it, and the session of new
// audio tracks the client plans on it. The write check and the write process
// read the plan and the free capacity from here.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/disc/session.h"
#include "zelk/idisc.h"
#include "zelk/idisc_contents.h"
#include "zelk/ievents.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"
#include "zelk/object_impl.h"

namespace zelk {

class CD final : public Object<ICD, kIdCD, kIdCD2> {
 public:
  // Bare: attached to nothing until Attach.
  CD(IManager* manager, IDevice* device);

  // The count as it was before the increment, as the disc model's clients
  // expect.
  int32_t AddRef() override { return Object::AddRef() - 1; }

  IDevice* GetDevice() override;
  bool Attach() override;
  bool Detach() override;
  bool IsAttached() override;
  bool IsPseudoAttached() override;
  int32_t GetReservedValue() override;
  bool IsMultisession() override;
  bool IsFinalized() override;
  bool IsDiscChanged() override;
  int32_t GetSessionCount() override;
  ISession* GetSession(int32_t index) override;
  ISession* GetSessionByNumber(int32_t number) override;
  ITrack* FindTrack(int32_t number) override;
  ICD* CreatePseudoCopy() override;
  bool IsEmpty() override;
  int32_t GetRemainingBlocks() override;
  bool TestReserved(int32_t value) override;
  bool SetFinalized(bool enable) override;
  bool SetMultisession(bool enable) override;
  int32_t FirstNewSessionIndex() override;
  ISession* CreateSession() override;
  bool RemoveSession(ISession* session) override;

  int32_t GetTrackCount();
  // Models the given contents; pseudoOnly keeps the disc from counting as
  // attached to its recorder.
  bool AttachToDiscInfo(IDiscContents* contents, bool pseudoOnly);
  int32_t GetDiscState();
  int32_t GetGapBlocks();
  int32_t GetPregapBlocks();
  // Into the model contents; null when there is no such entry.
  const uint8_t* FindPmaEntry(int32_t trackNumber);
  // point and adr -1 match any; start null begins at the first entry.
  const uint8_t* FindFullTocEntry(int32_t point, int32_t adr, const uint8_t* start);
  // Lays out every new track again, session by session.
  void UpdateLayout();

  Ref<Session> SessionByNumber(int32_t number) const;

 private:
  ~CD() override;

  bool GuardLaidOut();
  void SetModelDiscStatus(uint8_t state);
  void AddDiscTrack(const uint8_t* tocEntry, int32_t lastWritten);

  Ref<IDevice> device_;
  Ref<IManager> manager_;
  Ref<IMessageSource> source_;
  Ref<IDiscContents> model_;
  Ref<IDiscContents> snapshot_;
  bool attached_ = false;
  bool laidOut_ = false;
  bool writable_ = false;
  bool multisession_ = false;
  bool finalized_ = false;
  std::vector<Ref<Session>> sessions_;
};

// What the recorder's CreateDisc makes: a bare disc object.
Ref<ICD> MakeDisc(IManager* manager, IDevice* device);

// The next writable address in the contents' invisible-track record; 0 when
// the disc has no track records (an empty disc).
int32_t NextWritableAddress(IDiscContents* contents);

}  // namespace zelk
