// The tracks of a session: those read from the disc, which only describe
// what is there, and new audio tracks, which carry the client's data stream
// and lay themselves out whenever the disc's plan changes.
#pragma once

#include <cstdint>

#include "zelk/idisc.h"
#include "zelk/idisc_contents.h"
#include "zelk/ievents.h"
#include "zelk/imanager.h"
#include "zelk/object_impl.h"

namespace zelk {

class CD;
class Session;

// What the disc says about one of its tracks; entries that were not read are
// null.
struct DiscTrackRecords {
  const uint8_t* trackInfo;  // 34 bytes
  const uint8_t* tocEntry;   // 8 bytes
  const uint8_t* pmaEntry;   // 11 bytes
};

// A data track from the disc. Audio tracks, from the disc or new, are
// TrackObjects, which also answer 14.
class Track : public Object<ITrack, kIdTrack> {
 public:
  // A track on the disc; tocLength is its length as the TOC gives it, gap
  // the blocks before the next track. Reports what it found.
  Track(IManager* manager, CD* cd, Session* session, const DiscTrackRecords& records,
        int32_t tocLength, int32_t gap);

  // The count as it was before the increment.
  int32_t AddRef() override { return Object::AddRef() - 1; }

  bool IsDamaged() override;
  bool IsWritableBlank() override;
  int32_t GetSessionNumber() override;
  int32_t GetTrackNumber() override;
  void GetLengthMSF(int32_t* minutes, int32_t* seconds, int32_t* frames) override;
  int32_t GetLength() override;
  void GetStartMSF(int32_t* minutes, int32_t* seconds, int32_t* frames) override;
  int32_t GetStartLBA() override;
  int32_t GetTrackType() override;
  bool IsAudio() override;
  bool IsData() override;
  bool IsCopyPermitted() override;
  bool IsReadOnly() override;
  IDataStream* GetDataStream() override;
  int32_t GetBlockSize() override;
  int32_t GetPregap() override;
  int32_t GetGap() override;
  int32_t GetControl() override;
  ICD* GetCD() override;
  ISession* GetSession() override;

  // A data track is read-only: it refuses all of these.
  bool AttachDataStream(IDataStream* stream) override;
  bool SetFourChannel(bool enable) override;
  bool SetPreEmphasis(bool enable) override;
  int32_t GetChannels() override;
  bool GetPreEmphasis() override;

  // The blocks the track takes on the disc, whether or not its blocks can be
  // read back: what the layout of later tracks rests on.
  int32_t BlocksOnDisc() const { return length_; }

  int32_t GetDataMode();
  bool SetBlockSize(int32_t bytes);
  // Number, start and length of a new track from its place in the plan; its
  // predecessor must be laid out already. Tracks from the disc keep theirs.
  void UpdateLayout(IDiscContents* contents);

 protected:
  // A new, empty audio track at the end of the session.
  explicit Track(Session* session);
  ~Track() override;

  bool HasDataStream() const { return static_cast<bool>(stream_); }

 private:
  void SetControlBit(int32_t bit, bool on);
  void OpenDiscReader(IManager* manager, IDevice* device);

  bool noTrackInfo_ = false;
  uint8_t toc_[8] = {};
  uint8_t pma_[11] = {};
  uint8_t info_[34] = {};
  bool hasPma_ = false;
  int32_t number_ = 0;
  int32_t length_ = 0;
  int32_t sessionNumber_ = 0;
  Ref<IMessageSource> source_;
  CD* cd_ = nullptr;
  Session* session_ = nullptr;
  bool new_ = false;
  int32_t blockSize_ = 0;
  Ref<IDataStream> stream_;
  bool readOnly_ = true;
  int32_t gap_ = 0;
};

class TrackObject final : public Track {
 public:
  TrackObject(IManager* manager, CD* cd, Session* session, const DiscTrackRecords& records,
              int32_t tocLength, int32_t gap)
      : Track(manager, cd, session, records, tocLength, gap) {}
  explicit TrackObject(Session* session) : Track(session) {}

  bool QueryInterface(int32_t id, void** out) override;
  int32_t GetLength() override;

 private:
  ~TrackObject() override = default;
};

}  // namespace zelk
