// A planned disc made of plain parts: a disc, its sessions and tracks, each
// answering exactly what a test sets, and a data stream whose failures a test
// chooses. For the write check and the write process without a recorder.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "tests/engine/streams/stream_test_support.h"
#include "zelk/idisc.h"
#include "zelk/object_impl.h"

namespace zelk::testing {

// Bytes are TaggedBytes(tag); it delivers `delivers` of the `length` it
// claims and then ends, fails or stalls as chosen.
class PlanStream final : public Object<IDataStream, kIdDataStream> {
 public:
  PlanStream(uint32_t tag, uint64_t length) : tag_(tag), length_(length), delivers_(length) {}

  void* QuerySource(int32_t) override { return nullptr; }
  // Succeeds only if all n bytes arrive. A request past the claimed length is refused before
  // anything is read, while one cut short by an early end has already moved the position.
  bool Read(void* buf, uint32_t n) override {
    return position_ + n <= length_ && ReadSome(buf, n) == n;
  }
  uint32_t ReadSome(void* buf, uint32_t n) override {
    // Once the stream has failed it gives nothing more until a Reset that works. A stall sets no
    // error, so a reader sees 0 bytes with neither an end nor a failure to explain it.
    if (error_ || stall)
      return 0;
    // Cuts the last read down to what is left. With 5000 bytes to deliver and 4704 read, a request
    // for 2352 gets 296.
    const auto c = static_cast<uint32_t>(std::min<uint64_t>(n, delivers_ - position_));
    auto* out = static_cast<uint8_t*>(buf);
    for (uint32_t i = 0; i < c; ++i)
      out[i] = TaggedByte(tag_, position_ + i);
    position_ += c;
    // The error is raised by the read that delivers the last byte, and that read still returns its
    // bytes. A reader that looks only at the returned count learns of the failure one call later.
    if (position_ == delivers_ && delivers_ < length_ && failAtEnd)
      error_ = true;
    return c;
  }
  bool Skip(uint32_t n) override {
    if (failSkip || position_ + n > length_)
      return false;
    position_ += n;
    return true;
  }
  uint32_t ReadAvailable(void* buf, uint32_t n) override { return ReadSome(buf, n); }
  // The stall is tested first, so a hanging stream never reports its end. Otherwise a stream cut
  // short is at its end as soon as delivers_ is reached, while GetLength still gives the larger
  // claimed length.
  bool IsEOF() override {
    if (stall)
      return false;
    return error_ || position_ >= delivers_;
  }
  bool HasError() override { return error_; }
  uint64_t GetLength() override { return length_; }
  uint64_t GetPosition() override { return position_; }
  // Counts the attempts, including those it refuses. A reset that works clears the error but keeps
  // the early end set by ShortBy, so a second pass stops or fails at the same byte.
  bool Reset() override {
    ++resets;
    if (failReset)
      return false;
    position_ = 0;
    error_ = false;
    return true;
  }
  bool Test() override { return true; }

  // Delivers only `bytes` of what it claims, then ends (or fails).
  void ShortBy(uint64_t missing, bool fail) {
    // The first argument is the number of bytes held back: with a length of 23520 and 2352
    // missing, 21168 are delivered. It must not be more than length_, because the subtraction is
    // unsigned.
    delivers_ = length_ - missing;
    failAtEnd = fail;
  }

  bool failReset = false;
  bool failSkip = false;
  bool failAtEnd = false;
  // Delivers nothing and never ends: a source that hangs.
  bool stall = false;
  int resets = 0;

 private:
  const uint32_t tag_;
  const uint64_t length_;
  uint64_t delivers_;
  uint64_t position_ = 0;
  bool error_ = false;
};

// A track whose length comes from its stream and block size. The other answers are fixed, and
// every track claims session 1 and start 0, so code under test can't learn its place in the plan
// from it.
class PlanTrack final : public Object<ITrack, kIdTrack, kIdTrack2> {
 public:
  PlanTrack(int32_t number, Ref<IDataStream> stream, int32_t blockSize = 2352)
      : number_(number), blockSize_(blockSize), stream_(std::move(stream)) {}

  bool IsDamaged() override { return false; }
  bool IsWritableBlank() override { return true; }
  int32_t GetSessionNumber() override { return 1; }
  int32_t GetTrackNumber() override { return number_; }
  void GetLengthMSF(int32_t* m, int32_t* s, int32_t* f) override {
    // The time includes 150 blocks of lead time, at 75 blocks a second and 4500 a minute. A length
    // of 1000 becomes 1150, or 0:15:25.
    const int32_t x = GetLength() + 150;
    *m = x / 4500;
    *s = x % 4500 / 75;
    *f = x % 75;
  }
  int32_t GetLength() override {
    // No stream means length 0, which differs from an empty stream: that one gets the minimum of
    // 150 below.
    if (!stream_)
      return 0;
    // Rounds up, so a partly filled last block counts as a whole one: 200 blocks and one byte make
    // 201. Anything under 150 blocks is then raised to 150.
    const uint64_t blocks = (stream_->GetLength() + blockSize_ - 1) / blockSize_;
    return static_cast<int32_t>(std::max<uint64_t>(blocks, 150));
  }
  void GetStartMSF(int32_t* m, int32_t* s, int32_t* f) override { *m = *s = *f = 0; }
  int32_t GetStartLBA() override { return 0; }
  int32_t GetTrackType() override { return kTrackTypeAudio; }
  bool IsAudio() override { return true; }
  bool IsData() override { return false; }
  bool IsCopyPermitted() override { return false; }
  bool IsReadOnly() override { return false; }
  // The temporary Ref adds a reference and detach hands it to the caller, who must release it. The
  // track keeps its own.
  IDataStream* GetDataStream() override { return Ref<IDataStream>(stream_).detach(); }
  int32_t GetBlockSize() override { return blockSize_; }
  int32_t GetPregap() override { return 150; }
  int32_t GetGap() override { return 150; }
  int32_t GetControl() override { return 0; }
  ICD* GetCD() override { return nullptr; }
  ISession* GetSession() override { return nullptr; }
  bool AttachDataStream(IDataStream* stream) override {
    stream_ = share(stream);
    return true;
  }
  bool SetFourChannel(bool) override { return false; }
  bool SetPreEmphasis(bool) override { return false; }
  int32_t GetChannels() override { return 2; }
  bool GetPreEmphasis() override { return false; }

 private:
  const int32_t number_;
  const int32_t blockSize_;
  Ref<IDataStream> stream_;
};

// Holds its tracks in a public vector, so a test can add, swap or drop them directly. CreateTrack
// and RemoveTrack always refuse.
class PlanSession final : public Object<ISession, kIdSession> {
 public:
  ICD* GetCD() override { return nullptr; }
  bool IsReadOnly() override { return false; }
  int32_t GetNumber() override { return 1; }
  int32_t GetTrackCount() override { return static_cast<int32_t>(tracks.size()); }
  ITrack* GetTrack(int32_t index) override {
    if (index < 0 || index >= GetTrackCount())
      return nullptr;
    return Ref<ITrack>(tracks[index]).detach();
  }
  ITrack* GetTrackByNumber(int32_t) override { return nullptr; }
  ITrack* CreateTrack(int32_t, int32_t) override { return nullptr; }
  bool MoveTrackBeforeTrack(ITrack*, ITrack*) override { return false; }
  bool RemoveTrack(ITrack*) override { return false; }

  std::vector<Ref<ITrack>> tracks;
};

// The public fields are the answers, and their defaults describe an attached, unchanged, finalized
// blank disc with room for 100000 blocks. Nothing is checked for consistency between them, so a
// test can also set up combinations that a real disc would not give.
class PlanDisc final : public Object<ICD, kIdCD, kIdCD2> {
 public:
  IDevice* GetDevice() override { return nullptr; }
  bool Attach() override { return true; }
  // Only counts the call. The attached field keeps its value, so IsAttached still answers as the
  // test set it.
  bool Detach() override {
    ++detaches;
    return true;
  }
  bool IsAttached() override { return attached; }
  bool IsPseudoAttached() override { return true; }
  int32_t GetReservedValue() override { return 0; }
  bool IsMultisession() override { return multisession; }
  bool IsFinalized() override { return finalized; }
  bool IsDiscChanged() override { return changed; }
  int32_t GetSessionCount() override { return static_cast<int32_t>(sessions.size()); }
  ISession* GetSession(int32_t index) override {
    if (index < 0 || index >= GetSessionCount())
      return nullptr;
    // The vector holds PlanSession references, so a new one of the interface type is made for the
    // caller to own.
    return share<ISession>(sessions[index].get()).detach();
  }
  ISession* GetSessionByNumber(int32_t) override { return nullptr; }
  ITrack* FindTrack(int32_t) override { return nullptr; }
  ICD* CreatePseudoCopy() override { return nullptr; }
  // Follows from firstNew: a plan that starts at session 0 has nothing on the disc before it. A
  // test for an appendable disc sets firstNew to 1 and puts the existing session first in the
  // list.
  bool IsEmpty() override { return firstNew == 0; }
  int32_t GetRemainingBlocks() override { return remaining; }
  bool TestReserved(int32_t) override { return false; }
  // Changes this one field. Finalizing and multisession don't affect each other here, as they do
  // in the engine's disc.
  bool SetFinalized(bool enable) override {
    finalized = enable;
    return true;
  }
  bool SetMultisession(bool enable) override {
    multisession = enable;
    return true;
  }
  int32_t FirstNewSessionIndex() override { return firstNew; }
  ISession* CreateSession() override { return nullptr; }
  bool RemoveSession(ISession*) override { return false; }

  // A new session of audio tracks over the given streams, numbered on from
  // the tracks already planned.
  // A null stream makes a track without one.
  Ref<PlanSession> AddSession(std::vector<IDataStream*> streams) {
    auto session = adopt(new PlanSession);
    // The number goes up before it is used, so the first track is 1 and the next session carries
    // on from there. Setting lastTrack to 3 beforehand makes the first new track number 4.
    for (IDataStream* s : streams)
      session->tracks.push_back(adopt<ITrack>(new PlanTrack(++lastTrack, share(s))));
    // The list and the caller share the same session, so a test can still change its tracks
    // through the returned reference.
    sessions.push_back(session);
    return session;
  }

  std::vector<Ref<PlanSession>> sessions;
  int32_t firstNew = 0;
  bool attached = true;
  bool changed = false;
  bool multisession = false;
  bool finalized = true;
  int32_t remaining = 100000;
  int32_t lastTrack = 0;
  int detaches = 0;
};

}  // namespace zelk::testing
