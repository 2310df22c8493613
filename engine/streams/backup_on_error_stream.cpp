#include "engine/streams/backup_on_error_stream.h"

#include "engine/messages/report.h"
#include "zelk/object_impl.h"

namespace zelk {

namespace {

constexpr uint64_t kBlocksPerSecond = 75;
constexpr uint64_t kBlocksPerMinute = 60 * kBlocksPerSecond;

class BackupOnErrorStream final : public Object<IDataStream, kIdDataStream> {
 public:
  BackupOnErrorStream(IMessageSource* source, IDataStream* primary, IDataStream* backup,
                      std::optional<BackedTrack> track)
      : source_(source),
        backup_(share(backup)),
        primary_(share(primary)),
        length_(primary->GetLength()),
        track_(track) {}

  void* QuerySource(int32_t id) override { return primary_->QuerySource(id); }

  bool Read(void* buf, uint32_t n) override {
    if (position_ + n > length_)
      return false;
    // Nothing asked, nothing the backup could stand in for.
    if (n == 0)
      return true;
    if (PrimaryInStep() && primary_->Read(buf, n)) {
      backup_->Skip(n);
      position_ += n;
      return true;
    }
    Notify();
    if (!backup_->Read(buf, n))
      return false;
    position_ += n;
    return true;
  }

  uint32_t ReadSome(void* buf, uint32_t n) override {
    return Deliver(buf, n, &IDataStream::ReadSome);
  }
  uint32_t ReadAvailable(void* buf, uint32_t n) override {
    return Deliver(buf, n, &IDataStream::ReadAvailable);
  }

  bool Skip(uint32_t n) override {
    if (position_ + n > length_)
      return false;
    if (n == 0)
      return true;
    const bool ok = backup_->Skip(n);
    if (PrimaryInStep())
      primary_->Skip(n);
    else
      Notify();
    position_ += n;
    return ok;
  }

  bool IsEOF() override { return position_ == length_; }
  bool HasError() override { return backup_->HasError(); }
  uint64_t GetLength() override { return length_; }
  uint64_t GetPosition() override { return position_; }

  bool Reset() override {
    position_ = 0;
    notified_ = false;
    const bool backup_ok = backup_->Reset();
    if (primary_->HasError()) {
      Notify();
      primary_->Reset();
      return backup_ok;
    }
    return primary_->Reset();
  }

  bool Test() override {
    if (primary_->Test())
      return true;
    Notify();
    return backup_->Test();
  }

 private:
  using ReadFn = uint32_t (IDataStream::*)(void*, uint32_t);

  bool PrimaryInStep() { return !primary_->HasError() && primary_->GetPosition() == position_; }

  void Notify() {
    if (notified_)
      return;
    notified_ = true;
    if (!track_ || track_->blockSize == 0) {
      Report(source_, Operation::Stream, Phase::Progress, kMsgBackupActivated);
      return;
    }
    // Silence over a failed source is a damaged track, so it is reported as
    // an error: no client may take the write for a plain success, and the
    // client can tell the user which track and from where.
    const uint64_t block = position_ / track_->blockSize;
    const std::initializer_list<ReportParam> where = {
        {"TRACK", track_->number},
        {"MINUTES", static_cast<int32_t>(block / kBlocksPerMinute)},
        {"SECONDS", static_cast<int32_t>(block / kBlocksPerSecond % 60)},
        {"FRAMES", static_cast<int32_t>(block % kBlocksPerSecond)}};
    Report(source_, Operation::Stream, Phase::Failed, kMsgFillReadFailed, where);
    Report(source_, Operation::Stream, Phase::Progress, kMsgBackupActivated, where);
  }

  // Cuts a delivery at the length this stream promised when it was made.
  uint32_t Chop(uint32_t c) {
    if (position_ + c <= length_)
      return c;
    Report(source_, Operation::Stream, Phase::Progress, kMsgBackupChopped);
    return static_cast<uint32_t>(length_ - position_);
  }

  uint32_t Deliver(void* buf, uint32_t n, ReadFn read) {
    // Every byte is out: a primary that fails after its last one (a file
    // removed once it was read) left nothing for the backup to replace.
    if (IsEOF())
      return 0;
    uint32_t c = 0;
    if (PrimaryInStep()) {
      c = Chop((primary_.get()->*read)(buf, n));
      backup_->Skip(c);
      position_ += c;
      // A primary that fails or ends before its length gives way to the backup
      // within this very call, so the caller never sees a short read that is
      // neither the end nor an error.
      if (c < n && !IsEOF() && (primary_->HasError() || primary_->IsEOF())) {
        Notify();
        const uint32_t more = Chop((backup_.get()->*read)(static_cast<uint8_t*>(buf) + c, n - c));
        position_ += more;
        c += more;
      }
      return c;
    }
    Notify();
    c = Chop((backup_.get()->*read)(buf, n));
    position_ += c;
    return c;
  }

  IMessageSource* const source_;
  Ref<IDataStream> backup_;
  Ref<IDataStream> primary_;
  uint64_t position_ = 0;
  const uint64_t length_;
  const std::optional<BackedTrack> track_;
  // Clear from the start, so that silence replacing a failing source is always
  // announced once per pass.
  bool notified_ = false;
};

}  // namespace

Ref<IDataStream> MakeBackupOnErrorStream(IMessageSource* source, IDataStream* primary,
                                         IDataStream* backup, std::optional<BackedTrack> track) {
  if (!primary || !backup)
    return nullptr;
  return adopt<IDataStream>(new BackupOnErrorStream(source, primary, backup, track));
}

}  // namespace zelk
