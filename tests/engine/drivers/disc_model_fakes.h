/*
 * Builds an in-memory disc tree that tests can hand to code taking the engine's disc interfaces.
 * Ownership runs downward, from disc to sessions to tracks, while raw back pointers lead upward. A
 * test fills the tree from the top with AddSession and then Add, which set the back pointers and
 * the track numbers. Walking it through the interface getters hands out counted references, and
 * queries outside this small model get fixed answers.
 */
#pragma once

// A disc model as small as the driver entries need: a disc with multisession
// and finalize flags, its sessions, and tracks with a type, number, length,
// block size and control nibble. Back pointers hold no reference, as in the
// engine's own model.

#include <cstdint>
#include <vector>

#include "zelk/idisc.h"
#include "zelk/object_impl.h"

namespace model_fakes {

class FakeCD;
class FakeSession;

class FakeTrack final : public zelk::Object<zelk::ITrack, zelk::kIdTrack> {
 public:
  FakeTrack(int32_t type, int32_t number, int32_t length, int32_t blockSize, int32_t control)
      : type_(type), number_(number), length_(length), blockSize_(blockSize), control_(control) {}

  bool IsDamaged() override { return false; }
  bool IsWritableBlank() override { return false; }
  // Fixed at 1, like FakeSession::GetNumber, even for a track in a second session, so code under
  // test cannot tell sessions apart by number here.
  int32_t GetSessionNumber() override { return 1; }
  int32_t GetTrackNumber() override { return number_; }
  void GetLengthMSF(int32_t*, int32_t*, int32_t*) override {}
  int32_t GetLength() override { return length_; }
  void GetStartMSF(int32_t*, int32_t*, int32_t*) override {}
  int32_t GetStartLBA() override { return 0; }
  int32_t GetTrackType() override { return type_; }
  bool IsAudio() override { return type_ == zelk::kTrackTypeAudio; }
  // Every type other than audio counts as data, including values the engine does not define.
  bool IsData() override { return !IsAudio(); }
  bool IsCopyPermitted() override { return false; }
  bool IsReadOnly() override { return false; }
  zelk::IDataStream* GetDataStream() override { return nullptr; }
  int32_t GetBlockSize() override { return blockSize_; }
  int32_t GetPregap() override { return 0; }
  int32_t GetGap() override { return 0; }
  int32_t GetControl() override { return control_; }
  zelk::ICD* GetCD() override;
  zelk::ISession* GetSession() override;
  bool AttachDataStream(zelk::IDataStream*) override { return false; }
  bool SetFourChannel(bool) override { return false; }
  bool SetPreEmphasis(bool) override { return false; }
  int32_t GetChannels() override { return 2; }
  bool GetPreEmphasis() override { return false; }

  // Set by FakeSession::Add and null for a track built on its own. A counted reference here would
  // form a cycle with the session's track list and keep both alive.
  FakeSession* session = nullptr;

 private:
  int32_t type_, number_, length_, blockSize_, control_;
};

class FakeSession final : public zelk::Object<zelk::ISession, zelk::kIdSession> {
 public:
  zelk::ICD* GetCD() override;
  bool IsReadOnly() override { return false; }
  int32_t GetNumber() override { return 1; }
  int32_t GetTrackCount() override { return static_cast<int32_t>(tracks.size()); }
  zelk::ITrack* GetTrack(int32_t index) override {
    if (index < 0 || index >= GetTrackCount())
      return nullptr;
    // The index is zero-based and is not the track number. detach() hands the reference to the
    // caller, which has to release it.
    return zelk::share<zelk::ITrack>(tracks[static_cast<size_t>(index)].get()).detach();
  }
  zelk::ITrack* GetTrackByNumber(int32_t) override { return nullptr; }
  zelk::ITrack* CreateTrack(int32_t, int32_t) override { return nullptr; }
  bool MoveTrackBeforeTrack(zelk::ITrack*, zelk::ITrack*) override { return false; }
  bool RemoveTrack(zelk::ITrack*) override { return false; }

  // Tracks numbered on from `firstNumber`, audio with 2352-byte blocks
  // unless a type says otherwise.
  FakeTrack& Add(int32_t length, int32_t type = zelk::kTrackTypeAudio, int32_t blockSize = 2352,
                 int32_t control = 0) {
    // Taken before the push, while the count still excludes the new track: with firstNumber 3 and
    // two tracks present, the next one gets 5.
    const int32_t number = firstNumber + GetTrackCount();
    tracks.push_back(zelk::adopt(new FakeTrack(type, number, length, blockSize, control)));
    tracks.back()->session = this;
    // The list holds references to separately allocated tracks, so this result stays valid when
    // the vector grows.
    return *tracks.back();
  }

  FakeCD* cd = nullptr;
  int32_t firstNumber = 1;
  std::vector<zelk::Ref<FakeTrack>> tracks;
};

class FakeCD final : public zelk::Object<zelk::ICD, zelk::kIdCD> {
 public:
  zelk::IDevice* GetDevice() override { return nullptr; }
  bool Attach() override { return false; }
  bool Detach() override { return false; }
  bool IsAttached() override { return true; }
  bool IsPseudoAttached() override { return false; }
  int32_t GetReservedValue() override { return 0; }
  bool IsMultisession() override { return multisession; }
  bool IsFinalized() override { return finalized; }
  bool IsDiscChanged() override { return false; }
  int32_t GetSessionCount() override { return static_cast<int32_t>(sessions.size()); }
  zelk::ISession* GetSession(int32_t index) override {
    if (index < 0 || index >= GetSessionCount())
      return nullptr;
    return zelk::share<zelk::ISession>(sessions[static_cast<size_t>(index)].get()).detach();
  }
  zelk::ISession* GetSessionByNumber(int32_t) override { return nullptr; }
  zelk::ITrack* FindTrack(int32_t) override { return nullptr; }
  zelk::ICD* CreatePseudoCopy() override { return nullptr; }
  bool IsEmpty() override { return true; }
  int32_t GetRemainingBlocks() override { return 0; }
  bool TestReserved(int32_t) override { return false; }
  // The comma makes this assign first and then return true, so switching the flag off also reports
  // success.
  bool SetFinalized(bool enable) override { return finalized = enable, true; }
  bool SetMultisession(bool enable) override { return multisession = enable, true; }
  int32_t FirstNewSessionIndex() override { return 0; }
  zelk::ISession* CreateSession() override { return nullptr; }
  bool RemoveSession(zelk::ISession*) override { return false; }

  // Numbers run on across the disc, so fill one session before adding the next. After a session
  // with two tracks the new one starts at 3; a third track added to the earlier session afterwards
  // would be numbered 3 as well.
  FakeSession& AddSession() {
    sessions.push_back(zelk::adopt(new FakeSession));
    sessions.back()->cd = this;
    int32_t next = 1;
    // The new session is already in the list and adds 0; the others add their track counts to the
    // starting 1.
    for (const auto& s : sessions)
      next += s.get() == sessions.back().get() ? 0 : s->GetTrackCount();
    sessions.back()->firstNumber = next;
    return *sessions.back();
  }

  bool multisession = false;
  bool finalized = true;
  std::vector<zelk::Ref<FakeSession>> sessions;
};

// Defined after the classes because the bodies need FakeSession and FakeCD complete. The session's
// getter already returns a counted reference, so it is passed on without sharing it again.
inline zelk::ICD* FakeTrack::GetCD() {
  return session ? session->GetCD() : nullptr;
}
inline zelk::ISession* FakeTrack::GetSession() {
  return session ? zelk::share<zelk::ISession>(session).detach() : nullptr;
}
inline zelk::ICD* FakeSession::GetCD() {
  return cd ? zelk::share<zelk::ICD>(cd).detach() : nullptr;
}

}  // namespace model_fakes
