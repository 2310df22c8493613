/*
 * Keeps the layout of one CD as a list of sessions with their tracks, read from the disc and
 * extended by sessions planned for writing. Attach reads the contents through the device and
 * AttachToDiscInfo builds the list from them; CreatePseudoCopy builds a second object the same
 * way, laid out but not attached. Two sets of contents are held: model_ is edited as the plan
 * changes, while snapshot_ stays as read and serves change detection, free space and copies. Calls
 * that go through GuardLaidOut report a failure and give an empty answer until a layout exists.
 */
#include "engine/disc/disc.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/devlib/byte_order.h"
#include "engine/disc/track_layout.h"
#include "engine/messages/report.h"

namespace zelk {
namespace {

// The mounted-disc message by disc state.
constexpr int32_t kMountedCodes[] = {kMsgEmptyDiscMounted, kMsgAppendableDiscMounted,
                                     kMsgCompleteDiscMounted, kMsgOtherDiscMounted};

// Missing contents or missing disc information read as kDiscOther, which the attach treats as a
// disc that cannot be written.
int32_t StateOf(IDiscContents* contents) {
  const uint8_t* info = contents ? contents->GetDiscInformation() : nullptr;
  return info ? info[kDiscStatus] & kDiscStateMask : kDiscOther;
}

const uint8_t* TocEntry(IDiscContents* contents, int32_t i) {
  return contents->GetToc() + kTocHeaderBytes + i * kTocEntryBytes;
}

// The first TOC entry of that track number, or null.
const uint8_t* FindTocEntry(IDiscContents* contents, uint8_t trackNumber) {
  if (!contents->GetToc())
    return nullptr;
  for (int32_t i = 0; i < contents->GetTocCount(); ++i)
    if (TocEntry(contents, i)[kTocTrackNumber] == trackNumber)
      return TocEntry(contents, i);
  return nullptr;
}

// The first track-information record of that track number, or null.
const uint8_t* FindTrackInfo(IDiscContents* contents, uint8_t trackNumber) {
  const uint8_t* records = contents->GetTrackInfo();
  if (!records)
    return nullptr;
  for (int32_t i = 0; i < contents->GetTrackInfoCount(); ++i)
    if (records[i * kTrackInfoBytes + kInfoTrackNumber] == trackNumber)
      return records + i * kTrackInfoBytes;
  return nullptr;
}

int32_t StartOf(const uint8_t* tocEntry) {
  return static_cast<int32_t>(devlib::GetBE32(tocEntry + kTocStart));
}

int32_t ControlOf(const uint8_t* tocEntry) {
  return tocEntry[kTocAdrControl] & 0x0F;
}

// With all state bits of the last session set, that session is complete and its last track counts.
// Otherwise nothing in it counts as written, and the answer is the track before its first: a first
// track of 5 gives 4. The caller must have checked that the disc information is there.
int32_t LastWrittenTrack(IDiscContents* contents) {
  const uint8_t* info = contents->GetDiscInformation();
  if ((info[kDiscStatus] & kLastSessionStateMask) == kLastSessionStateMask)
    return info[kDiscLastTrackInLastSession];
  return info[kDiscFirstTrackInLastSession] - 1;
}

// Lengths and block counts are worked out in 64 bits, so absurd addresses from a drive end at the
// int32_t limits here instead of overflowing.
int32_t Saturate(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

}  // namespace

// The invisible track's record is the last of the contents. Drives answer it
// with the number the next track will have, not with the 0xFF it was asked
// by, so it is found by its place.
int32_t NextWritableAddress(IDiscContents* contents) {
  const uint8_t* records = contents ? contents->GetTrackInfo() : nullptr;
  const int32_t count = contents ? contents->GetTrackInfoCount() : 0;
  // Without records the answer is 0, which a caller cannot tell from a real address of 0.
  if (!records || count <= 0)
    return 0;
  return static_cast<int32_t>(
      devlib::GetBE32(records + (count - 1) * kTrackInfoBytes + kInfoNextWritable));
}

Ref<ICD> MakeDisc(IManager* manager, IDevice* device) {
  return adopt<ICD>(new CD(manager, device));
}

// The device may be null: source_ is then not asked for, and Attach fails because there are no
// contents to read.
CD::CD(IManager* manager, IDevice* device) : device_(share(device)), manager_(share(manager)) {
  if (device_)
    device_->QueryInterface(kIdMessageSource, source_.put_void());
}

CD::~CD() {
  Detach();
}

IDevice* CD::GetDevice() {
  return share(device_.get()).detach();
}

// A failed read also drops the layout held before, so no sessions of an earlier disc stay behind.
bool CD::Attach() {
  Ref<IDiscContents> contents = device_ ? adopt(device_->ReadDiscContents()) : nullptr;
  if (!contents) {
    Detach();
    return false;
  }
  return AttachToDiscInfo(contents.get(), false);
}

bool CD::AttachToDiscInfo(IDiscContents* contents, bool pseudoOnly) {
  if (!contents || !contents->GetDiscInformation())
    return false;
  IMessageSource* source = source_.get();
  // An object laid out only as a pseudo copy refuses a real attach until Detach is called. One
  // that is really attached may be attached again, and a pseudo attach replaces whatever layout is
  // there.
  if (!pseudoOnly && !attached_ && laidOut_) {
    Report(source, Operation::Attach, Phase::Failed, kMsgMismatchedCd);
    return false;
  }
  Detach();
  // model_ is the caller's own object, which later planning calls write to. The clone has to be
  // taken now, before any such edit, to keep the state as read.
  model_ = share(contents);
  snapshot_ = adopt(contents->Clone());

  const int32_t state = GetDiscState();
  Report(source, Operation::Attach, Phase::Progress, kMountedCodes[state]);
  // Only an empty or appendable disc can take new sessions; in any other state the layout is
  // read-only and counts as finalized.
  const bool open = state == kDiscEmpty || state == kDiscAppendable;
  writable_ = open;
  multisession_ = open;
  finalized_ = !open;
  const uint8_t* info = contents->GetDiscInformation();
  Report(source, Operation::Attach, Phase::Progress, kMsgSessionsFound,
         {{"SESSIONS", info[kDiscSessionCount]}});

  // Sessions come before tracks because AddDiscTrack looks up the session of each track by number.
  // They are made read-only, which is how FirstNewSessionIndex tells them from planned ones.
  if (const uint8_t* sessionInfo = contents->GetSessionInfo()) {
    for (int32_t n = sessionInfo[kSessionFirst]; n <= sessionInfo[kSessionLast]; ++n)
      sessions_.push_back(adopt(new Session(this, n, true)));
  }
  if (contents->GetToc()) {
    const int32_t lastWritten = LastWrittenTrack(contents);
    for (int32_t i = 0; i < contents->GetTocCount(); ++i)
      AddDiscTrack(TocEntry(contents, i), lastWritten);
  }
  laidOut_ = true;
  attached_ = !pseudoOnly;
  return true;
}

// Makes one track from its TOC entry and adds it to its session. The TOC holds only start
// addresses, so the length is the distance to the next start, less the blocks that belong to the
// transition. A track without a track-information record or without a known session is reported
// and left out, and the attach goes on.
void CD::AddDiscTrack(const uint8_t* entry, int32_t lastWritten) {
  IDiscContents* contents = model_.get();
  IMessageSource* source = source_.get();
  const uint8_t tn = entry[kTocTrackNumber];
  const uint8_t* pma = FindPmaEntry(tn);
  const int32_t start = StartOf(entry);
  int32_t gap = 0;
  int64_t length = 0;

  // The last written track is followed by the lead-out, not by the next number. For track 255 the
  // next number is 256, which the check below keeps from being cut to 0 and looked up.
  const int32_t next = tn == lastWritten ? kLeadOutTrack : tn + 1;
  const uint8_t* following =
      next <= 0xFF ? FindTocEntry(contents, static_cast<uint8_t>(next)) : nullptr;
  if (following) {
    length = int64_t{StartOf(following)} - start - kTocEndSlack;
    // Before another track the gap is taken off and also handed to the new track; before the
    // lead-out there is none, and gap stays 0.
    if (following[kTocTrackNumber] != kLeadOutTrack) {
      length -= kTrackGap;
      gap = kTrackGap;
    }
    if (ControlOf(following) != ControlOf(entry))
      length -= kModeChangeBlocks;
  } else if (const uint8_t* leadOut = FindFullTocEntry(kLeadOutStartPoint, 1, nullptr)) {
    // Minute, second and frame become a block address. With 75 frames a second and the usual
    // offset of 150, a lead-out at 60:00:00 is 270000 - 150 = 269850, so a track starting at 1000
    // gets 268850 blocks.
    const int32_t frames = (leadOut[8] * 60 + leadOut[9]) * kFramesPerSecond + leadOut[10];
    length = int64_t{frames} - kMsfOffset - start;
  } else if (const uint8_t* tocLeadOut = FindTocEntry(contents, kLeadOutTrack)) {
    // Without a full TOC the TOC's own lead-out tells where the disc ends.
    length = int64_t{StartOf(tocLeadOut)} - start;
  }

  const uint8_t* trackInfo = FindTrackInfo(contents, tn);
  if (!trackInfo) {
    Report(source, Operation::Attach, Phase::Failed, kMsgTrackInfoNotFound, {{"TRACK", tn}});
    return;
  }
  // A missing PMA entry is only reported; the track is still made, with a null pma in its records.
  if (!pma)
    Report(source, Operation::Attach, Phase::Progress, kMsgTrackPmaNotFound, {{"TRACK", tn}});
  Ref<Session> session = SessionByNumber(trackInfo[kInfoSessionNumber]);
  if (!session) {
    Report(source, Operation::Attach, Phase::Progress, kMsgIllegalSessionNumber, {{"TRACK", tn}});
    return;
  }
  const DiscTrackRecords records{trackInfo, entry, pma};
  // Audio tracks take the full track interface; the control nibble of the
  // TOC entry decides, as it does for the track's own IsAudio.
  Ref<Track> track =
      (ControlOf(entry) & kControlData)
          ? adopt(new Track(manager_.get(), this, session.get(), records, Saturate(length), gap))
          : adopt<Track>(new TrackObject(manager_.get(), this, session.get(), records,
                                         Saturate(length), gap));
  session->AddTrack(track.get());
}

// The sessions go before the contents their tracks were built from. writable_, multisession_ and
// finalized_ keep their values until the next attach sets them.
bool CD::Detach() {
  attached_ = false;
  laidOut_ = false;
  sessions_.clear();
  model_.reset();
  snapshot_.reset();
  return true;
}

bool CD::IsAttached() {
  return attached_;
}

// Also true after a real attach, since both kinds set laidOut_.
bool CD::IsPseudoAttached() {
  return laidOut_;
}

int32_t CD::GetReservedValue() {
  return 0;
}

// Several sessions count as multisession whatever the flag says, the flag decides for a single
// one, and a disc without sessions is never multisession.
bool CD::IsMultisession() {
  return sessions_.size() > 1 || (sessions_.size() == 1 && multisession_);
}

bool CD::IsFinalized() {
  return finalized_;
}

// In doubt the answer is true: when not attached, when the disc cannot be read, or when there is
// no snapshot to compare with.
bool CD::IsDiscChanged() {
  if (!attached_)
    return true;
  Ref<IDiscContents> now = adopt(device_->ReadDiscContents());
  if (!now || !now->GetDiscInformation() || !snapshot_ || !snapshot_->GetDiscInformation())
    return true;
  // The comparison needs the snapshot, because planning rewrites the status byte in model_ and
  // would make an unchanged disc look different.
  return std::memcmp(now->GetDiscInformation(), snapshot_->GetDiscInformation(),
                     kDiscIdentityBytes) != 0;
}

bool CD::GuardLaidOut() {
  if (laidOut_)
    return true;
  Report(source_.get(), Operation::DiscState, Phase::Failed, kMsgCdNotPseudoAttached);
  return false;
}

int32_t CD::GetSessionCount() {
  if (!GuardLaidOut())
    return 0;
  return static_cast<int32_t>(sessions_.size());
}

ISession* CD::GetSession(int32_t index) {
  if (!GuardLaidOut() || index < 0 || static_cast<size_t>(index) >= sessions_.size())
    return nullptr;
  // The caller gets a reference of its own, apart from the one the list keeps.
  return share(static_cast<ISession*>(sessions_[static_cast<size_t>(index)].get())).detach();
}

Ref<Session> CD::SessionByNumber(int32_t number) const {
  for (const Ref<Session>& session : sessions_)
    if (session->GetNumber() == number)
      return session;
  return nullptr;
}

ISession* CD::GetSessionByNumber(int32_t number) {
  Ref<Session> session = SessionByNumber(number);
  return static_cast<ISession*>(session.detach());
}

ITrack* CD::FindTrack(int32_t number) {
  if (!GuardLaidOut())
    return nullptr;
  for (const Ref<Session>& session : sessions_)
    if (ITrack* track = session->GetTrackByNumber(number))
      return track;
  return nullptr;
}

// Starts from the snapshot, so the copy shows the disc as it was read, without sessions planned
// since. It gets its own clone, and planning in the copy leaves this object alone.
ICD* CD::CreatePseudoCopy() {
  if (!GuardLaidOut())
    return nullptr;
  Ref<CD> copy = adopt(new CD(manager_.get(), device_.get()));
  Ref<IDiscContents> contents = snapshot_ ? adopt(snapshot_->Clone()) : nullptr;
  if (!copy->AttachToDiscInfo(contents.get(), true))
    return nullptr;
  return static_cast<ICD*>(copy.detach());
}

bool CD::IsEmpty() {
  if (!GuardLaidOut())
    return false;
  return GetDiscState() == kDiscEmpty;
}

int32_t CD::GetRemainingBlocks() {
  if (!attached_) {
    Report(source_.get(), Operation::DiscState, Phase::Failed, kMsgCdNotAttached);
    return 0;
  }
  // Free space as read from the disc; without a planned session it is the whole answer.
  const int32_t free = snapshot_ ? snapshot_->GetFreeBlocks() : 0;
  if (FirstNewSessionIndex() == -1)
    return free;
  // The plan ends with the last track of the last session that has tracks:
  // the track numbered like the track count whenever every track of the
  // disc could be read, and still the right one when some could not.
  int64_t end = 0;
  for (const Ref<Session>& session : sessions_)
    if (Track* last = session->LastTrack())
      end = int64_t{last->GetStartLBA()} + last->BlocksOnDisc();
  // The plan takes the blocks from the next writable address to its end. With an address of 10000,
  // an end of 30000 and 300000 free blocks, 280000 remain, less the reserve if the disc stays
  // open. A plan that is too large gives a negative result.
  int64_t used = end - NextWritableAddress(snapshot_.get());
  if (IsMultisession() && !IsFinalized())
    used += kOpenSessionReserve;
  return Saturate(free - used);
}

bool CD::TestReserved(int32_t) {
  // Called only for its report; the answer is false either way.
  GuardLaidOut();
  return false;
}

// Replaces only the state bits, so the session state held in the same byte survives.
void CD::SetModelDiscStatus(uint8_t state) {
  if (uint8_t* info = model_ ? model_->GetDiscInformation() : nullptr)
    info[kDiscStatus] = static_cast<uint8_t>((info[kDiscStatus] & ~kDiscStateMask) | state);
}

// Finalizing and multisession are tied together: a disc left open must allow further sessions, so
// turning this off turns multisession on.
bool CD::SetFinalized(bool enable) {
  if (!GuardLaidOut())
    return false;
  IMessageSource* source = source_.get();
  Report(source, Operation::SetFinalized, Phase::Begin, kMsgSetFinalized,
         {{"ENABLE", enable ? 1 : 0}});
  if (!writable_) {
    Report(source, Operation::SetFinalized, Phase::Failed, kMsgCdReadOnly);
    return false;
  }
  finalized_ = enable;
  if (enable) {
    SetModelDiscStatus(kDiscComplete);
  } else {
    Report(source, Operation::SetFinalized, Phase::Done, kMsgFinalizedForcesMultisession,
           {{"ENABLE", 0}});
    multisession_ = true;
    SetModelDiscStatus(sessions_.empty() ? kDiscEmpty : kDiscAppendable);
  }
  Report(source, Operation::SetFinalized, Phase::Done, kMsgNoError);
  return true;
}

bool CD::SetMultisession(bool enable) {
  if (!GuardLaidOut())
    return false;
  IMessageSource* source = source_.get();
  Report(source, Operation::SetMultisession, Phase::Begin, kMsgSetMultisession,
         {{"ENABLE", enable ? 1 : 0}});
  if (!writable_) {
    Report(source, Operation::SetMultisession, Phase::Failed, kMsgCdReadOnly);
    return false;
  }
  // A disc that already holds or plans several sessions cannot become single-session.
  if (sessions_.size() > 1 && !enable) {
    Report(source, Operation::SetMultisession, Phase::Failed, kMsgMoreThanOneSession,
           {{"ENABLE", 0}});
    return false;
  }
  multisession_ = enable;
  if (!enable) {
    Report(source, Operation::SetMultisession, Phase::Progress, kMsgMultisessionForcesFinalized,
           {{"ENABLE", 0}});
    // This sends its own begin and done messages inside those of this call. With true it leaves
    // multisession_ alone, so the value just set stands.
    SetFinalized(true);
  }
  Report(source, Operation::SetMultisession, Phase::Done, kMsgNoError);
  return true;
}

// Returns -1 when nothing is planned. The 0 for a missing layout looks like a valid index, so
// callers make sure of the layout first.
int32_t CD::FirstNewSessionIndex() {
  if (!GuardLaidOut())
    return 0;
  if (GetDiscState() == kDiscEmpty)
    return -1;
  // The sessions planned since the attach follow those read from the disc,
  // and all of them are to be written. Counted from the list, not from the
  // number of the session made last, so a removed session neither hides the
  // ones before it nor points past the end.
  for (size_t i = 0; i < sessions_.size(); ++i)
    if (!sessions_[i]->IsReadOnly())
      return static_cast<int32_t>(i);
  return -1;
}

ISession* CD::CreateSession() {
  if (!GuardLaidOut())
    return nullptr;
  IMessageSource* source = source_.get();
  const int32_t number = static_cast<int32_t>(sessions_.size()) + 1;
  Report(source, Operation::CreateSession, Phase::Begin, kMsgCreateSession, {{"SESSION", number}});
  if (!writable_) {
    Report(source, Operation::CreateSession, Phase::Failed, kMsgCdReadOnly);
    return nullptr;
  }
  Ref<Session> session = adopt(new Session(this, number, false));
  sessions_.push_back(session);
  // The model shows the state the disc will have once the plan is written: appendable only if it
  // is multisession and not finalized. This also ends the empty state, in which
  // FirstNewSessionIndex would not look for the new session.
  SetModelDiscStatus(!finalized_ && multisession_ ? kDiscAppendable : kDiscComplete);
  // A disc read without session information gets a zeroed block here. If it cannot be allocated,
  // the session is still planned and only the table is left out.
  if (!model_->GetSessionInfo() && model_->AllocPart(kPartSessionInfo, 0))
    std::memset(model_->GetSessionInfo(), 0, kSessionInfoBytes);
  if (uint8_t* sessionInfo = model_->GetSessionInfo()) {
    // The length field does not count its own two bytes.
    devlib::PutBE16(sessionInfo, kSessionInfoBytes - 2);
    sessionInfo[kSessionFirst] = 1;
    sessionInfo[kSessionLast] = static_cast<uint8_t>(number);
  }
  Report(source, Operation::CreateSession, Phase::Done, kMsgNoError);
  return static_cast<ISession*>(session.detach());
}

bool CD::RemoveSession(ISession* session) {
  if (!GuardLaidOut())
    return false;
  IMessageSource* source = source_.get();
  const int32_t number = session ? session->GetNumber() : 0;
  Report(source, Operation::RemoveSession, Phase::Begin, kMsgRemoveSession, {{"SESSION", number}});
  if (!writable_) {
    Report(source, Operation::RemoveSession, Phase::Failed, kMsgCdReadOnly);
    return false;
  }
  // The search starts at the first planned session, so one read from the disc is never removed and
  // the call fails for it, as it does for null.
  const int32_t first = FirstNewSessionIndex();
  if (first >= 0) {
    for (size_t i = static_cast<size_t>(first); i < sessions_.size(); ++i) {
      if (static_cast<ISession*>(sessions_[i].get()) == session) {
        sessions_.erase(sessions_.begin() + static_cast<std::ptrdiff_t>(i));
        // The sessions that remain are laid out again, since the removed one no longer takes up
        // space in the plan.
        UpdateLayout();
        Report(source, Operation::RemoveSession, Phase::Done, kMsgNoError);
        return true;
      }
    }
  }
  if (sessions_.empty())
    SetModelDiscStatus(kDiscEmpty);
  Report(source, Operation::RemoveSession, Phase::Failed, kMsgRemoveSessionFailed,
         {{"SESSION", number}});
  return false;
}

int32_t CD::GetTrackCount() {
  if (!GuardLaidOut())
    return 0;
  int32_t count = 0;
  for (const Ref<Session>& session : sessions_)
    count += session->GetTrackCount();
  return count;
}

// Reads the edited model, so planned changes show here before anything is written.
int32_t CD::GetDiscState() {
  return StateOf(model_.get());
}

int32_t CD::GetGapBlocks() {
  return kTrackGap;
}

int32_t CD::GetPregapBlocks() {
  return kTrackGap;
}

const uint8_t* CD::FindPmaEntry(int32_t trackNumber) {
  const uint8_t* pma = model_ ? model_->GetPma() : nullptr;
  if (!pma)
    return nullptr;
  for (int32_t i = 0; i < model_->GetPmaCount(); ++i) {
    const uint8_t* entry = pma + kTocHeaderBytes + i * kPmaEntryBytes;
    // Byte 3 holds the point; values from kFirstPmaDiscPoint up describe the disc and not a track,
    // so they never match.
    if (entry[3] < kFirstPmaDiscPoint && entry[3] == trackNumber)
      return entry;
  }
  return nullptr;
}

// Finds the first entry with this point and ADR, where -1 matches any value. The start entry is
// itself tested, so passing the last hit again returns the same entry.
const uint8_t* CD::FindFullTocEntry(int32_t point, int32_t adr, const uint8_t* start) {
  const uint8_t* fullToc = model_ ? model_->GetFullToc() : nullptr;
  if (!fullToc)
    return nullptr;
  const uint8_t* first = fullToc + kTocHeaderBytes;
  const uint8_t* end = first + model_->GetFullTocCount() * kFullTocEntryBytes;
  // A start entry that is not one of ours begins the walk at the first.
  const uint8_t* entry = start;
  if (!start || start < first || start >= end || (start - first) % kFullTocEntryBytes != 0)
    entry = first;
  for (; entry < end; entry += kFullTocEntryBytes)
    if ((point == -1 || entry[3] == point) && (adr == -1 || (entry[1] >> 4) == adr))
      return entry;
  return nullptr;
}

// Gives each session, in list order, the edited model and not the snapshot.
void CD::UpdateLayout() {
  for (const Ref<Session>& session : sessions_)
    session->UpdateLayout(model_.get());
}

}  // namespace zelk
