// The disc model a client plans a write on: the disc in one recorder, its
// sessions and their tracks. The disc object reads what is on the medium and
// keeps one planned session of new audio tracks beside it; the write check
// and the write process read the plan back.
//
// AddRef on the disc, a session and a track answers the count as it was
// before the increment. No object here takes a lock: one thread at a time.
#pragma once

#include <cstdint>

#include "zelk/istreams.h"
#include "zelk/object.h"

namespace zelk {

class ICD;
class IDevice;
class ISession;
class ITrack;

// Track types of CreateTrack and GetTrackType.
inline constexpr int32_t kTrackTypeOther = 0;
inline constexpr int32_t kTrackTypeMode1 = 1;
inline constexpr int32_t kTrackTypeMode2 = 2;
inline constexpr int32_t kTrackTypeAudio = 3;

// Disc states of the disc information's status bits.
inline constexpr int32_t kDiscEmpty = 0;
inline constexpr int32_t kDiscAppendable = 1;
inline constexpr int32_t kDiscComplete = 2;
inline constexpr int32_t kDiscOther = 3;

// The control nibble of a track's TOC entry.
inline constexpr int32_t kControlPreEmphasis = 0x1;
inline constexpr int32_t kControlCopyPermitted = 0x2;
inline constexpr int32_t kControlData = 0x4;
inline constexpr int32_t kControlFourChannel = 0x8;

// A track answers 0 and 3 with this face. Only audio tracks answer 14 as
// well; a client that needs AttachDataStream and the audio settings asks for
// 14 first. A track from the disc is read-only and refuses every change.
class ITrack : public IObject {
 public:
  virtual bool IsDamaged() = 0;
  virtual bool IsWritableBlank() = 0;
  virtual int32_t GetSessionNumber() = 0;
  virtual int32_t GetTrackNumber() = 0;
  // Two seconds more than the block count: the length as an address.
  virtual void GetLengthMSF(int32_t* minutes, int32_t* seconds, int32_t* frames) = 0;
  // Blocks; 0 for an audio track without a data stream.
  virtual int32_t GetLength() = 0;
  virtual void GetStartMSF(int32_t* minutes, int32_t* seconds, int32_t* frames) = 0;
  virtual int32_t GetStartLBA() = 0;
  virtual int32_t GetTrackType() = 0;
  virtual bool IsAudio() = 0;
  virtual bool IsData() = 0;
  virtual bool IsCopyPermitted() = 0;
  virtual bool IsReadOnly() = 0;
  // Referenced, or null.
  virtual IDataStream* GetDataStream() = 0;
  virtual int32_t GetBlockSize() = 0;
  virtual int32_t GetPregap() = 0;
  virtual int32_t GetGap() = 0;  // the same value as GetPregap
  virtual int32_t GetControl() = 0;
  // Referenced.
  virtual ICD* GetCD() = 0;
  virtual ISession* GetSession() = 0;

  // Audio tracks (id 14). The stream is held with a reference; it sets the
  // track's length and the whole disc is laid out again.
  virtual bool AttachDataStream(IDataStream* stream) = 0;
  virtual bool SetFourChannel(bool enable) = 0;
  virtual bool SetPreEmphasis(bool enable) = 0;
  virtual int32_t GetChannels() = 0;
  virtual bool GetPreEmphasis() = 0;

 protected:
  virtual ~ITrack() = default;
};

// One recording session; answers 0 and 4. Sessions read from the disc are
// read-only; the one planned with CreateSession takes new audio tracks.
class ISession : public IObject {
 public:
  // Referenced.
  virtual ICD* GetCD() = 0;
  virtual bool IsReadOnly() = 0;
  virtual int32_t GetNumber() = 0;
  virtual int32_t GetTrackCount() = 0;
  // Referenced; null outside the list.
  virtual ITrack* GetTrack(int32_t index) = 0;
  virtual ITrack* GetTrackByNumber(int32_t number) = 0;
  // Only type 3 (audio) creates a track; the result is the face asked for
  // by id, referenced, or null.
  virtual ITrack* CreateTrack(int32_t type, int32_t interfaceId) = 0;
  // Tracks are found by identity.
  virtual bool MoveTrackBeforeTrack(ITrack* track, ITrack* before) = 0;
  virtual bool RemoveTrack(ITrack* track) = 0;

 protected:
  virtual ~ISession() = default;
};

// The disc in one recorder; answers 0, 8 and 9.
class ICD : public IObject {
 public:
  // Referenced.
  virtual IDevice* GetDevice() = 0;
  // Reads the disc in the recorder and models it.
  virtual bool Attach() = 0;
  virtual bool Detach() = 0;
  virtual bool IsAttached() = 0;
  // Attached to contents, read from the recorder or copied.
  virtual bool IsPseudoAttached() = 0;
  virtual int32_t GetReservedValue() = 0;
  virtual bool IsMultisession() = 0;
  virtual bool IsFinalized() = 0;
  // True when the medium no longer is the one attached to, or unreadable.
  virtual bool IsDiscChanged() = 0;
  virtual int32_t GetSessionCount() = 0;
  // Referenced; null outside the list.
  virtual ISession* GetSession(int32_t index) = 0;
  virtual ISession* GetSessionByNumber(int32_t number) = 0;
  virtual ITrack* FindTrack(int32_t number) = 0;
  // A disc object holding what was read from the disc and nothing planned.
  virtual ICD* CreatePseudoCopy() = 0;
  virtual bool IsEmpty() = 0;
  // Free blocks once the plan is written; negative when it does not fit.
  virtual int32_t GetRemainingBlocks() = 0;
  virtual bool TestReserved(int32_t value) = 0;
  virtual bool SetFinalized(bool enable) = 0;
  virtual bool SetMultisession(bool enable) = 0;
  // Index of the first session still to be written, -1 when none.
  virtual int32_t FirstNewSessionIndex() = 0;
  // Referenced; null when the disc cannot take one.
  virtual ISession* CreateSession() = 0;
  virtual bool RemoveSession(ISession* session) = 0;

 protected:
  virtual ~ICD() = default;
};

}  // namespace zelk
