#include "wizard/audio/normalize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "wizard/audio/pcm_sample.h"
#include "wizard/debug_output.h"
#include "zelk/object_impl.h"

namespace tesmond {
namespace {

constexpr uint32_t kMaxSourceRead = 65536;
constexpr uint32_t kWorkBufferBytes = 131072;
constexpr int32_t kUnityGain = 65536;
constexpr uint32_t kBlockSamples = 512;
// 16.16: 32 times (30 dB) louder at most.
constexpr double kMaxGain = 32.0 * kUnityGain;

// Samples go through a small aligned array in steps of a fixed count, so
// that the compiler turns the loops over them into vector code.
constexpr uint32_t kGainStep = 256;

// (s * gain) >> 16, saturated to 16 bits, in 32-bit parts: with gain =
// whole * 65536 + part, the product's whole multiples of 65536 come from
// `whole` alone, and neither part can overflow.
inline int16_t Scale(int32_t s, int32_t whole, int32_t part) {
  const int32_t v = s * whole + ((s * part) >> 16);
  return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

// The squares of a block of samples taken with four bits less: 512 of them
// reach 2^31 only for -32768, which an unsigned 32-bit sum still holds.
// `peak` rises to the block's largest magnitude.
uint32_t BlockSquares(const uint8_t* bytes, int32_t& peak) {
  int16_t block[kBlockSamples];
  std::memcpy(block, bytes, sizeof block);
  uint32_t sum = 0;
  int32_t top = peak;
  for (uint32_t i = 0; i < kBlockSamples; ++i) {
    const int32_t v = block[i] >> 4;
    sum += static_cast<uint32_t>(v * v);
    top = std::max(top, std::abs(int32_t{block[i]}));
  }
  peak = top;
  return sum;
}

class CNormalizeStream final
    : public zelk::Object<ICdAudioStream, kIdAudioStream, kIdCdAudioStream> {
 public:
  explicit CNormalizeStream(IAudioStream* source) : source_(zelk::share(source)) {
    source_->GetFormat(&format_);
    error_ = source_->HasError() || format_.bytesPerSample != 2;
  }

  bool Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) override;
  bool SkipBlock(uint32_t* got, AudioFormat* format) override {
    return source_->SkipBlock(got, format);
  }
  bool Reset() override { return source_->Reset(); }
  uint64_t GetDurationMs() override { return source_->GetDurationMs(); }
  uint64_t GetLength() override { return source_->GetLength(); }
  bool Analyze(void* context, ProgressCallback callback) override {
    return source_->Analyze(context, callback);
  }
  bool RunPass(int32_t pass, void* context, ProgressCallback callback) override;
  int32_t GetPassCount() override { return 1; }
  bool IsEOF() override { return source_->IsEOF(); }
  bool HasError() override { return error_ || source_->HasError(); }
  bool IsOk() override { return source_->IsOk(); }
  void GetFormat(AudioFormat* out) override {
    if (out)
      *out = format_;
  }

 private:
  zelk::Ref<IAudioStream> source_;
  bool error_ = false;
  AudioFormat format_{};
  std::vector<uint8_t> work_ = std::vector<uint8_t>(kWorkBufferBytes);
  int32_t gain_ = 0;
};

bool CNormalizeStream::RunPass(int32_t pass, void* context, ProgressCallback callback) {
  if (pass != 0)
    return true;
  if (error_)
    return false;
  gain_ = kUnityGain;
  if (!source_->Reset())
    return false;
  uint64_t sumSq = 0;
  uint64_t count = 0;
  int32_t peak = 0;
  float seconds = 0;
  // In seconds with their fraction: a track of 1.9 s is not one of 1 s.
  const float duration = static_cast<float>(source_->GetDurationMs()) / 1000.0f;
  const uint64_t start = platform::NowMs();
  while (!source_->IsEOF()) {
    uint32_t got = 0;
    AudioFormat format{};
    if (!source_->Read(work_.data(), kMaxSourceRead, &got, &format))
      break;
    const uint32_t n = std::min(got, kMaxSourceRead) / 2;
    const uint8_t* s = work_.data();
    const uint32_t head = n % kBlockSamples;
    for (uint32_t i = 0; i < head; ++i, s += 2) {
      const int32_t v = LoadSample16(s);
      sumSq += static_cast<uint64_t>(int64_t{v} * v);
      peak = std::max(peak, std::abs(v));
    }
    for (uint32_t b = head; b < n; b += kBlockSamples, s += 2 * kBlockSamples)
      sumSq += uint64_t{BlockSquares(s, peak)} * 256;
    count += n;
    if (format.sampleRate != 0 && format.channels != 0) {
      seconds += static_cast<float>(n) / static_cast<float>(format.sampleRate) /
                 static_cast<float>(format.channels);
    }
    if (callback && duration > 0 && !callback(context, seconds / duration))
      break;
  }
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%llu\n",
                static_cast<unsigned long long>(platform::NowMs() - start));
  WriteDebugOutput(elapsed);
  if (count > 0)
    gain_ = NormalizeGain(std::sqrt(static_cast<double>(sumSq) / count), peak);
  return source_->Reset();
}

bool CNormalizeStream::Read(void* buffer, uint32_t size, uint32_t* got, AudioFormat* format) {
  if (got)
    *got = 0;
  if (source_->HasError()) {
    error_ = true;
    return false;
  }
  if (error_)
    return false;
  if (!buffer)
    return source_->Read(nullptr, size, got, format);
  uint32_t n = 0;
  const bool ok = source_->Read(buffer, std::min(size, kMaxSourceRead), &n, format);
  n = std::min({n, size, kMaxSourceRead});
  ApplyGain(static_cast<uint8_t*>(buffer), n / 2, gain_);
  if (got)
    *got = n;
  return ok;
}

class CNormalizeFactory final : public zelk::Object<IFilterFactory, kIdFilterFactory> {
 public:
  IAudioStream* Create1(IAudioStream*) override { return nullptr; }
  IAudioStream* Create2(IAudioStream* source) override { return Make(source); }
  IAudioStream* Create3(IAudioStream*) override { return nullptr; }
  IAudioStream* Create4(IAudioStream* source) override { return Make(source); }
  const char* GetName() override { return "NORMALIZE"; }

 private:
  static IAudioStream* Make(IAudioStream* source) {
    return source ? new CNormalizeStream(source) : nullptr;
  }
};

}  // namespace

int32_t NormalizeGain(double rms, int32_t peak) {
  // 6477.2 * 32386 / 65536 is about 3200.85: the loudness every track gets.
  constexpr double kTarget = 6477.200000000001;
  constexpr double kScale = 32386.0;
  if (!(rms > 0) || peak <= 0)
    return kUnityGain;
  // A quiet track with loud moments (a soft passage and its climax) would
  // have its loudest samples cut off at full scale, which is heard as
  // distortion: it gets only as loud as its loudest sample allows. A track
  // of near silence (dither, tape hiss) would be blown up to full-scale
  // noise: it is raised by 30 dB at most.
  const double fits = std::floor(static_cast<double>(INT16_MAX) * kUnityGain / peak);
  const double gain = std::min({std::trunc(kTarget / rms * kScale), fits, kMaxGain});
  return static_cast<int32_t>(gain);
}

void ApplyGain(uint8_t* bytes, uint32_t samples, int32_t gain) {
  const int32_t whole = gain >> 16;
  const int32_t part = gain & 0xFFFF;
  int16_t step[kGainStep];
  uint32_t at = 0;
  for (; at + kGainStep <= samples; at += kGainStep) {
    std::memcpy(step, bytes + 2 * at, sizeof step);
    for (uint32_t i = 0; i < kGainStep; ++i)
      step[i] = Scale(step[i], whole, part);
    std::memcpy(bytes + 2 * at, step, sizeof step);
  }
  for (; at < samples; ++at)
    StoreSample16(bytes + 2 * at, Scale(LoadSample16(bytes + 2 * at), whole, part));
}

zelk::Ref<IFilterFactory> MakeNormalizeFactory() {
  return zelk::adopt<IFilterFactory>(new CNormalizeFactory);
}

}  // namespace tesmond
