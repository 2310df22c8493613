/*
 * Answers for one track out of raw record bytes, whether those came from the disc or from the
 * client's plan. A disc track copies its records once in the constructor and tries to open a
 * reader over its blocks; a new one starts from zeroed records that the setters and UpdateLayout
 * fill in, so the same getters serve both. Attaching a stream makes the disc lay out its plan
 * again, which calls back into UpdateLayout here. The pointers to disc and session are uncounted,
 * so both must outlive the track.
 */
#include "engine/disc/track.h"

#include <algorithm>

#include "engine/devlib/byte_order.h"
#include "engine/disc/disc.h"
#include "engine/disc/disc_track_reader.h"
#include "engine/disc/session.h"
#include "engine/disc/track_layout.h"
#include "engine/messages/report.h"
#include "zelk/irecorder.h"

namespace zelk {
namespace {

// What READ CD is asked to expect for each track type.
uint32_t SectorTypeFor(int32_t trackType) {
  switch (trackType) {
    case kTrackTypeAudio:
      return drivers::kSectorCdda;
    case kTrackTypeMode1:
      return drivers::kSectorMode1;
    case kTrackTypeMode2:
      return drivers::kSectorMode2Form1;
    default:
      return 0;
  }
}

Ref<IMessageSource> SourceOf(IDevice* device) {
  Ref<IMessageSource> source;
  if (device)
    device->QueryInterface(kIdMessageSource, source.put_void());
  return source;
}

}  // namespace

// tocEntry is copied without a test and must not be null, while the other two records may be. The
// reader is opened only after the copying because its request is built from the start, type and
// length set here.
Track::Track(IManager* manager, CD* cd, Session* session, const DiscTrackRecords& records,
             int32_t tocLength, int32_t gap)
    : cd_(cd), session_(session), readOnly_(true), gap_(gap) {
  Ref<IDevice> device = adopt(cd->GetDevice());
  source_ = SourceOf(device.get());
  std::copy_n(records.tocEntry, sizeof toc_, toc_);
  if (records.trackInfo) {
    std::copy_n(records.trackInfo, sizeof info_, info_);
    number_ = info_[kInfoTrackNumber];
    sessionNumber_ = info_[kInfoSessionNumber];
    length_ = static_cast<int32_t>(devlib::GetBE32(info_ + kInfoTrackSize));
  } else {
    noTrackInfo_ = true;
    number_ = kLeadOutTrack;
    sessionNumber_ = -1;
  }
  // The size from the track information stands only when a PMA entry exists; otherwise the length
  // from the TOC replaces it.
  if (records.pmaEntry) {
    std::copy_n(records.pmaEntry, sizeof pma_, pma_);
    hasPma_ = true;
  } else {
    length_ = tocLength;
  }
  OpenDiscReader(manager, device.get());
  Report(source_.get(), Operation::Attach, Phase::Progress, kMsgTrackFound,
         {{"TRACK", number_},
          {"SESSION", sessionNumber_},
          {"LBA", GetStartLBA()},
          {"CONTROL", GetControl()},
          {"HASPMA", hasPma_ ? 1 : 0},
          {"LENGTH", length_},
          {"ALTLENGTH", tocLength}});
}

Track::Track(Session* session)
    : session_(session),
      new_(true),
      blockSize_(kAudioBlockSize),
      readOnly_(false),
      gap_(kTrackGap) {
  // This counted reference ends with the constructor. The disc owns the session and the session
  // its tracks, so a counted pointer back would keep all of them alive forever.
  Ref<CD> cd = session->GetOwnerCD();
  cd_ = cd.get();
  Ref<IDevice> device = adopt(cd_->GetDevice());
  source_ = SourceOf(device.get());
}

Track::~Track() = default;

void Track::OpenDiscReader(IManager* manager, IDevice* device) {
  // A length the disc got wrong must not turn into a read of four billion
  // blocks.
  const drivers::ReadBlocksRequest request{static_cast<uint32_t>(GetStartLBA()),
                                           static_cast<uint32_t>(std::max(length_, 0)),
                                           SectorTypeFor(GetTrackType()), drivers::kFieldUserData};
  // The reader asks the device for its sector size at once. If that fails, the track keeps its
  // description but has no stream, and the block size falls back to 2352.
  Ref<DiscTrackReader> reader = adopt(new DiscTrackReader(source_.get(), device, request));
  if (!reader->HasError() && manager)
    stream_ = adopt(manager->CreateReadAheadStream(reader.get()));
  blockSize_ = stream_ ? static_cast<int32_t>(reader->GetBlockSize()) : kAudioBlockSize;
}

bool Track::IsDamaged() {
  return (info_[kInfoDamage] & kInfoDamageBit) != 0;
}

bool Track::IsWritableBlank() {
  const int32_t state = cd_->GetDiscState();
  return (info_[kInfoBlankAndMode] & kInfoBlankBit) != 0 &&
         (state == kDiscEmpty || state == kDiscAppendable);
}

int32_t Track::GetSessionNumber() {
  return sessionNumber_;
}

int32_t Track::GetTrackNumber() {
  return number_;
}

// The count is converted like an address, two-second offset included: 300 blocks give 450 frames,
// or 0 minutes, 6 seconds, 0 frames.
void Track::GetLengthMSF(int32_t* minutes, int32_t* seconds, int32_t* frames) {
  const MsfTime t = AddressToMsf(GetLength());
  *minutes = t.minutes;
  *seconds = t.seconds;
  *frames = t.frames;
}

int32_t Track::GetLength() {
  return length_;
}

void Track::GetStartMSF(int32_t* minutes, int32_t* seconds, int32_t* frames) {
  const MsfTime t = AddressToMsf(GetStartLBA());
  *minutes = t.minutes;
  *seconds = t.seconds;
  *frames = t.frames;
}

int32_t Track::GetStartLBA() {
  return static_cast<int32_t>(devlib::GetBE32(toc_ + kTocStart));
}

int32_t Track::GetTrackType() {
  if (IsAudio())
    return kTrackTypeAudio;
  const int32_t mode = GetDataMode();
  if (IsData() && (mode == kTrackTypeMode1 || mode == kTrackTypeMode2))
    return mode;
  return kTrackTypeOther;
}

bool Track::IsAudio() {
  return (GetControl() & kControlData) == 0;
}

// With the data and four-channel bits both set, neither this nor IsAudio holds, and GetTrackType
// answers kTrackTypeOther.
bool Track::IsData() {
  return (GetControl() & (kControlData | kControlFourChannel)) == kControlData;
}

bool Track::IsCopyPermitted() {
  return (GetControl() & kControlCopyPermitted) != 0;
}

bool Track::IsReadOnly() {
  return readOnly_;
}

IDataStream* Track::GetDataStream() {
  return share(stream_.get()).detach();
}

int32_t Track::GetBlockSize() {
  return blockSize_;
}

int32_t Track::GetPregap() {
  return gap_;
}

int32_t Track::GetGap() {
  return gap_;
}

int32_t Track::GetControl() {
  return toc_[kTocAdrControl] & 0x0F;
}

ICD* Track::GetCD() {
  Ref<ICD> cd;
  static_cast<ICD*>(cd_)->QueryInterface(kIdCD, cd.put_void());
  return cd.detach();
}

ISession* Track::GetSession() {
  return share(static_cast<ISession*>(session_)).detach();
}

bool Track::AttachDataStream(IDataStream* stream) {
  if (readOnly_)
    return false;
  if (!stream || !stream->Test()) {
    Report(source_.get(), Operation::AttachDataStream, Phase::Failed, kMsgStreamTestFailed);
    return false;
  }
  stream_ = share(stream);
  const uint64_t bytes = stream->GetLength();
  // Rounds up, so a partly filled last block still counts: 2353 bytes at 2352 per block make 2
  // blocks, which the clamp then raises to the minimum of 150.
  const uint64_t blocks = (bytes + blockSize_ - 1) / blockSize_;
  length_ = static_cast<int32_t>(std::clamp<uint64_t>(blocks, kMinTrackBlocks, INT32_MAX));
  // stream_ must be set before this, since the pass computes the length again from it and moves
  // the tracks behind.
  cd_->UpdateLayout();
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
  GetLengthMSF(&minutes, &seconds, &frames);
  Report(source_.get(), Operation::AttachDataStream, Phase::Done, kMsgStreamAttached,
         {{"BYTES", static_cast<int32_t>(bytes)},
          {"TRACK", number_},
          {"MINUTES", minutes},
          {"SECONDS", seconds},
          {"FRAMES", frames}});
  return true;
}

// Touches the given bit alone, so the ADR half of the shared byte survives.
void Track::SetControlBit(int32_t bit, bool on) {
  toc_[kTocAdrControl] =
      static_cast<uint8_t>(on ? toc_[kTocAdrControl] | bit : toc_[kTocAdrControl] & ~bit);
}

bool Track::SetFourChannel(bool enable) {
  if (readOnly_)
    return false;
  SetControlBit(kControlFourChannel, enable);
  return true;
}

bool Track::SetPreEmphasis(bool enable) {
  if (readOnly_)
    return false;
  SetControlBit(kControlPreEmphasis, enable);
  return true;
}

int32_t Track::GetChannels() {
  return (GetControl() & kControlFourChannel) ? 4 : 2;
}

bool Track::GetPreEmphasis() {
  return (GetControl() & kControlPreEmphasis) != 0;
}

int32_t Track::GetDataMode() {
  return info_[kInfoBlankAndMode] & kInfoDataModeMask;
}

bool Track::SetBlockSize(int32_t bytes) {
  // A block size of 0 or less would divide the layout by nothing.
  if (readOnly_ || bytes <= 0)
    return false;
  blockSize_ = bytes;
  return true;
}

void Track::UpdateLayout(IDiscContents* contents) {
  if (!new_)
    return;
  const int32_t n = session_->GetNumber();
  const int32_t i = session_->IndexOfTrack(this);
  Ref<Session> previous;
  if (n > 1)
    previous = cd_->SessionByNumber(n - 1);
  Track* last = previous ? previous->LastTrack() : nullptr;

  int32_t start = 0;
  // BlocksOnDisc is used rather than GetLength, which is 0 for an audio track that could not be
  // read back. A track at 0 with 1000 blocks puts the next one at 1150.
  if (i > 0) {
    Track* before = session_->TrackAt(i - 1);
    start = before->GetStartLBA() + before->BlocksOnDisc() + kTrackGap;
  } else if (last) {
    // kSessionGap is 11400, so a last track at 1000 with 2000 blocks gives a start of 14400.
    start = last->GetStartLBA() + last->BlocksOnDisc() + kSessionGap;
  } else {
    start = NextWritableAddress(contents);
  }
  // After a session ending with track 3, index 0 becomes 4 and index 1 becomes 5.
  number_ = i + (last ? last->GetTrackNumber() + 1 : 1);
  sessionNumber_ = n;
  info_[kInfoTrackNumber] = static_cast<uint8_t>(number_);
  info_[kInfoSessionNumber] = static_cast<uint8_t>(n);
  devlib::PutBE32(toc_ + kTocStart, static_cast<uint32_t>(start));

  // Without a stream the track takes no blocks, yet the gap behind it still counts toward the next
  // start.
  length_ = 0;
  if (stream_) {
    const uint64_t blocks = (stream_->GetLength() + blockSize_ - 1) / blockSize_;
    length_ = static_cast<int32_t>(std::clamp<uint64_t>(blocks, kMinTrackBlocks, INT32_MAX));
  }
}

bool TrackObject::QueryInterface(int32_t id, void** out) {
  if (id == kIdTrack2) {
    if (!out)
      return false;
    AddRef();
    *out = static_cast<ITrack*>(this);
    return true;
  }
  return Track::QueryInterface(id, out);
}

// Hides the length of an audio track whose data cannot be read; BlocksOnDisc still gives it to the
// layout.
int32_t TrackObject::GetLength() {
  return HasDataStream() ? Track::GetLength() : 0;
}

}  // namespace zelk
