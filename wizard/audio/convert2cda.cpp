#include "wizard/audio/convert2cda.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "wizard/audio/cda_resampler.h"
#include "wizard/audio/pcm_sample.h"
#include "zelk/object_impl.h"

namespace tesmond {
namespace {

constexpr uint32_t kReadBufferBytes = 0x40000;
constexpr uint32_t kCdFrameBytes = 4;
constexpr double kCdBytesPerSecond = 176400.0;
// A source that keeps answering empty pieces without ending is taken to have
// ended; a healthy decoder never gives that many in a row. Every pass over
// the stream stops at the same place, so its length still holds.
constexpr int kMaxEmptyPieces = 1024;

// Formats the resampler takes; anything else would play at the wrong speed
// or read samples of the wrong width, so it is an error instead.
bool Supported(const AudioFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bytesPerSample == 1 || f.bytesPerSample == 2) &&
         f.sampleRate >= 100 && f.sampleRate <= 65535;
}

class CConvert2CdaStream final
    : public zelk::Object<ICdAudioStream, kIdAudioStream, kIdCdAudioStream> {
 public:
  explicit CConvert2CdaStream(IAudioStream* source) : source_(zelk::share(source)) {
    resampler_.SetTarget(kCdAudioFormat.sampleRate, static_cast<int>(kCdAudioFormat.channels));
    if (source_->HasError()) {
      error_ = true;
      return;
    }
    // A format the source already announces can be judged before any read.
    AudioFormat announced{};
    source_->GetFormat(&announced);
    if (announced.sampleRate != 0 && !Supported(announced))
      error_ = true;
  }

  bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) override;
  bool SkipBlock(uint32_t* got, AudioFormat* format) override;
  bool Reset() override;
  uint64_t GetDurationMs() override { return source_->GetDurationMs(); }
  uint64_t GetLength() override { return exactLength_; }
  bool Analyze(void* context, ProgressCallback callback) override;
  bool RunPass(int32_t, void*, ProgressCallback) override { return true; }
  int32_t GetPassCount() override { return 0; }
  bool IsEOF() override { return SourceEnded() && pending_ == 0; }
  bool HasError() override { return error_ || source_->HasError(); }
  bool IsOk() override { return source_->IsOk(); }
  void GetFormat(AudioFormat* out) override {
    if (out)
      *out = kCdAudioFormat;
  }

 private:
  // Takes the next piece from the source; false on failure.
  bool Fetch(bool withData);
  bool SourceEnded() { return emptyPieces_ >= kMaxEmptyPieces || source_->IsEOF(); }

  zelk::Ref<IAudioStream> source_;
  bool error_ = false;
  std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferBytes);
  // 8-bit pieces widened to 16 bits.
  std::vector<uint8_t> wideBuffer_;
  const uint8_t* piece_ = nullptr;
  uint64_t pending_ = 0;  // whole frames only
  uint64_t offset_ = 0;
  AudioFormat pieceFormat_{};
  // The start of a frame that the last piece ended inside of.
  uint8_t carry_[4] = {};
  uint32_t carryBytes_ = 0;
  AudioFormat carryFormat_{};
  int emptyPieces_ = 0;  // in a row
  CdaResampler resampler_;
  uint64_t exactLength_ = 0;
  bool lengthKnown_ = false;
  uint64_t produced_ = 0;
};

bool CConvert2CdaStream::Fetch(bool withData) {
  uint8_t* raw = readBuffer_.data();
  const uint32_t carried = carryBytes_;
  uint32_t got = 0;
  AudioFormat format{};
  const bool ok = withData ? source_->Read(raw + carried, kReadBufferBytes - carried, &got, &format)
                           : source_->SkipBlock(&got, &format);
  if (!ok)
    return false;
  emptyPieces_ = got == 0 ? emptyPieces_ + 1 : 0;
  if (!Supported(format) ||
      !resampler_.SetSource(format.sampleRate, static_cast<int>(format.channels))) {
    error_ = true;
    return false;
  }
  // Never trust a count beyond the buffer the source was given.
  if (withData)
    got = std::min(got, kReadBufferBytes - carried);
  // The bytes of a frame split between two pieces are joined, so that a
  // source whose pieces end inside a frame loses nothing and never shifts the
  // channels; they are dropped only when the format changed in between.
  const bool join = carried > 0 && format.channels == carryFormat_.channels &&
                    format.bytesPerSample == carryFormat_.bytesPerSample;
  const uint32_t start = join ? 0 : carried;
  if (withData && join)
    std::memcpy(raw, carry_, carried);
  const uint64_t total = uint64_t{carried - start} + got;
  const uint32_t frameBytes = format.channels * format.bytesPerSample;
  const uint64_t usable = total / frameBytes * frameBytes;
  carryBytes_ = static_cast<uint32_t>(total - usable);
  carryFormat_ = format;
  if (withData)
    std::memcpy(carry_, raw + start + usable, carryBytes_);
  piece_ = raw + start;
  pending_ = usable;
  pieceFormat_ = format;
  if (withData && format.bytesPerSample == 1) {
    // Unsigned 8-bit samples, centred on 128, become signed 16-bit ones.
    wideBuffer_.resize(static_cast<size_t>(usable) * 2);
    for (size_t i = 0; i < usable; ++i)
      StoreSample16(&wideBuffer_[i * 2], (piece_[i] - 128) * 256);
    piece_ = wideBuffer_.data();
    pending_ = usable * 2;
    pieceFormat_.bytesPerSample = 2;
  }
  offset_ = 0;
  return true;
}

bool CConvert2CdaStream::Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) {
  if (format)
    *format = kCdAudioFormat;
  if (got)
    *got = 0;
  if (source_->HasError()) {
    error_ = true;
    return false;
  }
  if (error_)
    return false;
  if (pending_ == 0 && !Fetch(buffer != nullptr))
    return false;
  const uint32_t frameBytes = pieceFormat_.channels * pieceFormat_.bytesPerSample;
  resampler_.SetSourceData(piece_ + offset_, static_cast<uint32_t>(pending_ / frameBytes));
  uint32_t consumedFrames = 0;
  uint32_t producedFrames = 0;
  if (buffer) {
    resampler_.SetTargetData(static_cast<uint8_t*>(buffer), size / kCdFrameBytes);
    resampler_.Process(&consumedFrames, &producedFrames);
    const uint64_t consumedBytes = uint64_t{consumedFrames} * frameBytes;
    pending_ -= consumedBytes;
    if (pending_ >= frameBytes) {
      offset_ += consumedBytes;
    } else {
      pending_ = 0;
      offset_ = 0;
    }
  } else {
    resampler_.CountOutput(&consumedFrames, &producedFrames);
    pending_ = 0;
    offset_ = 0;
  }
  const uint32_t delivered = producedFrames * kCdFrameBytes;
  if (got)
    *got = delivered;
  produced_ += delivered;
  if (buffer && pending_ == 0 && SourceEnded() && !lengthKnown_) {
    exactLength_ = produced_;
    lengthKnown_ = true;
  }
  return true;
}

bool CConvert2CdaStream::SkipBlock(uint32_t* got, AudioFormat* format) {
  if (!lengthKnown_)
    return Read(nullptr, 0, got, format);
  if (format)
    *format = kCdAudioFormat;
  const uint64_t rest = exactLength_ > produced_ ? exactLength_ - produced_ : 0;
  if (got)
    *got = static_cast<uint32_t>(std::min<uint64_t>(rest, UINT32_MAX & ~3u));
  produced_ = exactLength_;
  pending_ = 0;
  offset_ = 0;
  return true;
}

bool CConvert2CdaStream::Reset() {
  carryBytes_ = 0;
  emptyPieces_ = 0;
  pending_ = 0;
  offset_ = 0;
  produced_ = 0;
  resampler_.ResetPosition();
  return source_->Reset();
}

bool CConvert2CdaStream::Analyze(void* context, ProgressCallback callback) {
  if (lengthKnown_)
    return true;
  exactLength_ = 0;
  if (!Reset())
    return false;
  const float durationMs = static_cast<float>(source_->GetDurationMs());
  uint64_t sum = 0;
  while (!IsEOF()) {
    uint32_t got = 0;
    AudioFormat format{};
    if (!SkipBlock(&got, &format)) {
      // A format the conversion refuses is no case for an estimate.
      if (error_)
        return false;
      Reset();
      const double estimate = std::trunc(durationMs * 0.001 * kCdBytesPerSecond);
      exactLength_ = static_cast<uint64_t>(estimate) & ~uint64_t{kCdFrameBytes - 1};
      lengthKnown_ = true;
      return true;
    }
    if (callback && durationMs > 0) {
      const float fraction = static_cast<float>(sum) / static_cast<float>(format.channels) /
                             static_cast<float>(format.bytesPerSample) * 1000.0f /
                             static_cast<float>(format.sampleRate) / durationMs;
      if (!callback(context, fraction)) {
        Reset();
        return false;
      }
    }
    sum += got;
  }
  Reset();
  exactLength_ = sum;
  lengthKnown_ = true;
  return true;
}

class CConvert2CdaFactory final : public zelk::Object<IFilterFactory, kIdFilterFactory> {
 public:
  IAudioStream* Create1(IAudioStream* source) override { return Make(source); }
  IAudioStream* Create2(IAudioStream* source) override { return Make(source); }
  IAudioStream* Create3(IAudioStream* source) override { return Make(source); }
  IAudioStream* Create4(IAudioStream* source) override { return Make(source); }
  const char* GetName() override { return "CONVERT2CDA"; }

 private:
  static IAudioStream* Make(IAudioStream* source) {
    return source ? new CConvert2CdaStream(source) : nullptr;
  }
};

}  // namespace

zelk::Ref<IFilterFactory> MakeConvert2CdaFactory() {
  return zelk::adopt<IFilterFactory>(new CConvert2CdaFactory);
}

}  // namespace tesmond
