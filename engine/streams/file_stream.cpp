/*
 * Serves a file as sector-sized blocks, unbuffered where volume and file allow it and buffered
 * otherwise. Construction opens the file once to take its size, closes it and settles the block
 * size; reads and skips then reopen it on demand and close it at the end. A failed open, size
 * query or read sets an error that ends the stream until Reset, while a refused skip is only
 * reported.
 */
#include "engine/streams/file_stream.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/messages/report.h"
#include "platform/clock.h"
#include "platform/direct_file.h"
#include "platform/volume_kind.h"
#include "zelk/object_impl.h"

namespace zelk {

namespace {

constexpr uint32_t kDefaultSectorSize = 512;
constexpr uint64_t kSlowReadSeconds = 3;

class FileStream final : public Object<IBlockStream, kIdBlockStream> {
 public:
  FileStream(IMessageSource* source, IString* path, VolumeProbe probe)
      : path_(share(path)), source_(share(source)) {
    Construct(probe);
  }

  void* QuerySource(int32_t) override { return nullptr; }
  uint32_t GetBlockSize() override { return sector_size_; }
  // Rounds up, so a partial last sector counts: 1000 bytes in sectors of 512 make 2 blocks.
  uint64_t GetBlockCount() override { return (file_size_ + sector_size_ - 1) / sector_size_; }
  uint64_t GetLength() override { return file_size_; }

  // Reopening is left to the next read, skip or Test, which gives a file that failed before a
  // fresh try. Block size and read mode stay as they were.
  bool Reset() override {
    file_.Close();
    error_ = false;
    position_ = 0;
    return true;
  }

  uint64_t ReadBlocks(void* buf, uint64_t count) override {
    // A pass that has read the whole file needs it no more; opening it again
    // would only fail for a file removed since.
    if (PassComplete())
      return 0;
    EnsureOpen();
    if (error_)
      return 0;
    // Test closes the file in mid-pass, and the reopening may find it shorter than position_; the
    // guard keeps the subtraction from wrapping.
    const uint64_t rest = position_ < file_size_ ? file_size_ - position_ : 0;
    const uint64_t blocks_left = (rest + sector_size_ - 1) / sector_size_;
    const uint64_t k = std::min(count, blocks_left);
    uint64_t to_read = k * sector_size_;
    uint64_t expected = to_read;
    // Unbuffered reads must ask for whole sectors, so only the expected count shrinks at the end.
    // With 700 bytes left, sectors of 512 and a count of 4, k is 2: 1024 bytes are requested and
    // 700 expected, and the caller's buffer must have room for all 1024. A buffered read requests
    // just the 700.
    if (low_level_) {
      if (k == blocks_left)
        expected = rest;
    } else {
      to_read = expected = std::min(to_read, rest);
    }
    uint64_t result = 0;
    if (to_read > 0) {
      size_t got = 0;
      const uint64_t t0 = platform::NowMs();
      const int err = file_.ReadAt(buf, to_read, position_, &got);
      const uint64_t t1 = platform::NowMs();
      // The read itself may have given up unbuffered access, so the mode is checked again here,
      // before an error can leave the method.
      if (low_level_ && !file_.direct())
        FallBackToBuffered();
      if (err != 0) {
        Fail(err);
        return 0;
      }
      // Rounded to the nearest second and then compared: 3499 ms gives 3 and stays quiet, 3500 ms
      // gives 4 and is reported.
      const uint64_t seconds = (t1 - t0 + 500) / 1000;
      if (seconds > kSlowReadSeconds)
        Report(source_.get(), Operation::FileStream, Phase::Progress, kMsgSlowRead,
               {{"SECONDS", static_cast<int32_t>(seconds)},
                {"LENGTH", static_cast<int32_t>(to_read)}});
      // A sector read at the end may bring bytes the file gained since it
      // was opened; only the size it had then is delivered.
      if (got < expected) {
        error_ = true;
        Report(source_.get(), Operation::FileStream, Phase::Failed, kMsgNotEnoughData);
        return 0;
      }
      // Advancing by expected rather than got lands position_ exactly on file_size_ after the last
      // block, which the equality test in IsEOF relies on.
      position_ += expected;
      result = expected;
    }
    // An empty file also closes here, but PassComplete needs a position above zero, so each
    // further read opens it again.
    if (IsEOF())
      file_.Close();
    return result;
  }

  bool SkipBlocks(uint64_t count) override {
    if (PassComplete()) {
      if (count == 0)
        return true;
      Report(source_.get(), Operation::Stream, Phase::Failed, kMsgPastLength);
      return false;
    }
    EnsureOpen();
    if (error_)
      return false;
    uint64_t step = 0;
    uint64_t next = 0;
    // A huge count would otherwise wrap round to a small step and pass the length test. The limit
    // is in bytes: in a 1000-byte file with sectors of 512, skipping 1 block works, but skipping 2
    // reaches 1024 and is refused with position_ unchanged.
    if (__builtin_mul_overflow(count, uint64_t{sector_size_}, &step) ||
        __builtin_add_overflow(position_, step, &next) || next > file_size_) {
      Report(source_.get(), Operation::Stream, Phase::Failed, kMsgPastLength);
      return false;
    }
    position_ = next;
    if (IsEOF())
      file_.Close();
    return true;
  }

  // An error counts as the end so that read loops stop; callers need HasError to tell the two
  // apart.
  bool IsEOF() override { return error_ || position_ == file_size_; }
  bool HasError() override { return error_; }

  // Leaves position_ alone, so a pass can go on afterwards. An error from before the call still
  // makes it fail.
  bool Test() override {
    EnsureOpen();
    file_.Close();
    return !error_;
  }

 private:
  // Every byte of the file went out since the last Reset.
  bool PassComplete() const { return !error_ && position_ > 0 && position_ == file_size_; }

  void Construct(VolumeProbe probe) {
    // low_level_ is still false, so this first open is buffered; unbuffered access is first tried
    // at the next one.
    OpenFile();
    if (file_.is_open()) {
      file_size_ = ReadFileSize();
      file_.Close();
    }
    if (error_)
      return;
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(path_->GetText(), ec);
    if (ec) {
      Report(source_.get(), Operation::FileStream, Phase::Failed, kMsgFullPathFailed);
      error_ = true;
      return;
    }
    const platform::VolumeKind kind = probe(full.string());
    // A volume of unknown kind is not asked for its alignment and keeps buffered reads in blocks
    // of kDefaultSectorSize.
    if (kind != platform::VolumeKind::Unknown) {
      const uint32_t alignment = platform::DirectIoAlignment(full.string());
      if (alignment > 0) {
        sector_size_ = alignment;
        low_level_ = true;
      }
    }
    if (!low_level_)
      ReportNotLowLevel();
    switch (kind) {
      case platform::VolumeKind::Fixed:
        break;
      case platform::VolumeKind::Removable:
        ReportNotice(kMsgOnRemovable);
        break;
      case platform::VolumeKind::Network:
        ReportNotice(kMsgOnNetwork);
        break;
      case platform::VolumeKind::CdRom:
        ReportNotice(kMsgOnCdRom);
        break;
      case platform::VolumeKind::Unknown:
        ReportNotice(kMsgOnUnknownMedium);
        break;
    }
  }

  void ReportNotice(int32_t code) {
    Report(source_.get(), Operation::FileStream, Phase::Progress, code);
  }
  void ReportNotLowLevel() { ReportNotice(kMsgNotLowLevel); }

  // The volume took unbuffered reads in principle but refused them for this
  // file; the sector size stays, it is still a valid block.
  void FallBackToBuffered() {
    low_level_ = false;
    ReportNotLowLevel();
  }

  void Fail(int err) {
    Report(source_.get(), Operation::FileStream, Phase::Failed, kMsgFileIo, {{"LASTERROR", err}});
    error_ = true;
  }

  void OpenFile() {
    file_.Close();
    const int err = file_.Open(path_->GetText(), low_level_);
    if (err != 0) {
      Fail(err);
      return;
    }
    if (low_level_ && !file_.direct())
      FallBackToBuffered();
  }

  uint64_t ReadFileSize() {
    uint64_t size = 0;
    const int err = file_.Size(&size);
    if (err != 0) {
      Fail(err);
      return 0;
    }
    return size;
  }

  // The size is read again at every open, so a file that changed between two
  // passes is read with its new size.
  void EnsureOpen() {
    if (file_.is_open())
      return;
    OpenFile();
    // A failed size query sets error_ and leaves the size at 0, so callers must check error_
    // before using it.
    if (file_.is_open())
      file_size_ = ReadFileSize();
  }

  uint64_t position_ = 0;
  platform::DirectFile file_;
  Ref<IString> path_;
  uint64_t file_size_ = 0;
  Ref<IMessageSource> source_;
  bool error_ = false;
  uint32_t sector_size_ = kDefaultSectorSize;
  bool low_level_ = false;
};

}  // namespace

Ref<IBlockStream> MakeFileStream(IMessageSource* source, IString* path, VolumeProbe probe) {
  if (!path || !path->GetText() || !probe)
    return nullptr;
  return adopt<IBlockStream>(new FileStream(source, path, probe));
}

}  // namespace zelk
