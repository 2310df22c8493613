/*
 * Converts 16-bit PCM between sample rates by linear interpolation, and between mono and stereo,
 * one buffer at a time. position_ is the read point in 1/65536 of a source frame, counted from the
 * current frame, and its remainder carries over to the next buffer. Process writes samples, while
 * CountOutput takes the same steps through AdvanceWhole without writing.
 */
#include "wizard/audio/cda_resampler.h"

#include <algorithm>
#include <cstring>

#include "wizard/audio/pcm_sample.h"

namespace tesmond {
namespace {

constexpr uint32_t kMinRate = 100;
constexpr uint32_t kMaxRate = 65535;

bool Valid(uint32_t rate, int channels) {
  return rate >= kMinRate && rate <= kMaxRate && (channels == 1 || channels == 2);
}

}  // namespace

bool CdaResampler::SetSource(uint32_t rate, int channels) {
  if (!Valid(rate, channels))
    return false;
  sourceRate_ = rate;
  sourceChannels_ = channels;
  return true;
}

bool CdaResampler::SetTarget(uint32_t rate, int channels) {
  if (!Valid(rate, channels))
    return false;
  targetRate_ = rate;
  targetChannels_ = channels;
  return true;
}

void CdaResampler::CopyEqualRate(uint32_t frames) {
  if (sourceChannels_ == targetChannels_) {
    std::memcpy(target_, SourceFrame(0), size_t{frames} * sourceChannels_ * 2);
    return;
  }
  for (uint32_t i = 0; i < frames; ++i) {
    const uint8_t* in = SourceFrame(i);
    uint8_t* out = target_ + size_t{i} * targetChannels_ * 2;
    if (sourceChannels_ == 1) {
      const int32_t v = LoadSample16(in);
      StoreSample16(out, v);
      StoreSample16(out + 2, v);
    } else {
      // The shift rounds down: 3 and -4 give -1.
      StoreSample16(out, (LoadSample16(in) + LoadSample16(in + 2)) >> 1);
    }
  }
}

bool CdaResampler::AdvanceWhole(uint32_t* consumed) {
  const uint32_t whole = position_ >> 16;
  if (whole == 0)
    return true;
  // The step reaches the buffer's end or beyond, so all of it is consumed and the remaining
  // distance kept: at 2.5 frames with 2 left, 0.5 remains. The shift below cannot overflow, as
  // sourceFrames_ is at most whole, which fits 16 bits.
  if (whole >= sourceFrames_) {
    sourceIndex_ += sourceFrames_;
    position_ -= sourceFrames_ << 16;
    *consumed += sourceFrames_;
    sourceFrames_ = 0;
    return false;
  }
  sourceIndex_ += whole;
  sourceFrames_ -= whole;
  *consumed += whole;
  position_ &= 0xFFFF;
  return true;
}

void CdaResampler::WriteInterpolated() {
  const int32_t f = static_cast<int32_t>(position_ & 0xFFFF);
  // The buffer's last frame has no successor to blend with, so it is used unchanged.
  const bool interpolate = f != 0 && sourceFrames_ > 1;
  int32_t value[2];
  for (int c = 0; c < sourceChannels_; ++c) {
    const int32_t current = LoadSample16(SourceFrame(0) + c * 2);
    value[c] = current;
    if (interpolate) {
      const int32_t next = LoadSample16(SourceFrame(1) + c * 2);
      // With f = 16384, current 100 and next 200 this gives 125. The weights add up to 65536, so
      // signed 16-bit samples keep the sum within int32_t.
      value[c] = (f * next + (65536 - f) * current) >> 16;
    }
  }
  if (targetChannels_ == 2) {
    StoreSample16(target_, value[0]);
    StoreSample16(target_ + 2, sourceChannels_ == 2 ? value[1] : value[0]);
  } else {
    StoreSample16(target_, sourceChannels_ == 2 ? (value[0] + value[1]) >> 1 : value[0]);
  }
}

void CdaResampler::Process(uint32_t* consumed, uint32_t* produced) {
  *consumed = 0;
  *produced = 0;
  if (sourceRate_ == targetRate_) {
    const uint32_t n = std::min(sourceFrames_, targetFrames_);
    CopyEqualRate(n);
    sourceIndex_ += n;
    target_ += size_t{n} * targetChannels_ * 2;
    sourceFrames_ -= n;
    targetFrames_ -= n;
    position_ = 0;
    *consumed = *produced = n;
    return;
  }
  const uint32_t advance = step();
  while (targetFrames_ > 0 && sourceFrames_ > 0) {
    if (!AdvanceWhole(consumed))
      return;
    WriteInterpolated();
    target_ += size_t(targetChannels_) * 2;
    --targetFrames_;
    ++*produced;
    // If the target is now full, whole frames may stay in position_; the next call skips them and
    // counts them as consumed.
    position_ += advance;
  }
}

void CdaResampler::CountOutput(uint32_t* consumed, uint32_t* produced) {
  *consumed = 0;
  *produced = 0;
  if (sourceRate_ == targetRate_) {
    *consumed = *produced = sourceFrames_;
    sourceIndex_ += sourceFrames_;
    sourceFrames_ = 0;
    position_ = 0;
    return;
  }
  const uint32_t advance = step();
  // Counting uses up the source and moves position_ just as Process does.
  while (sourceFrames_ > 0 && AdvanceWhole(consumed)) {
    ++*produced;
    position_ += advance;
  }
}

}  // namespace tesmond
