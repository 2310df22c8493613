// Rate and channel conversion of 16-bit PCM with a 16.16 fixed-point linear
// interpolator. The position carries over from one call to the next, so a
// stream may be fed in pieces of any size: the number of frames produced
// depends only on the total number of source frames.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tesmond {

class CdaResampler {
 public:
  // Rates of 100 to 65535 Hz and 1 or 2 channels; false refuses the values
  // and keeps the old ones.
  bool SetSource(uint32_t rate, int channels);
  bool SetTarget(uint32_t rate, int channels);
  // Little-endian 16-bit samples, interleaved; any alignment. CountOutput
  // never touches them, so it may be given null.
  void SetSourceData(const uint8_t* samples, uint32_t frames) {
    source_ = samples;
    sourceIndex_ = 0;
    sourceFrames_ = frames;
  }
  void SetTargetData(uint8_t* samples, uint32_t frames) {
    target_ = samples;
    targetFrames_ = frames;
  }
  // Converts into the free target frames.
  void Process(uint32_t* consumed, uint32_t* produced);
  // Walks all source frames without a target and counts what would come out.
  void CountOutput(uint32_t* consumed, uint32_t* produced);
  void ResetPosition() { position_ = 0; }

  uint32_t step() const {
    return static_cast<uint32_t>(uint64_t{sourceRate_} * 65536 / targetRate_);
  }

 private:
  void CopyEqualRate(uint32_t frames);
  // Advances by the whole part of the position; false when that reaches the
  // end of the source frames, which are then all consumed.
  bool AdvanceWhole(uint32_t* consumed);
  void WriteInterpolated();
  const uint8_t* SourceFrame(size_t frame) const {
    return source_ + (sourceIndex_ + frame) * size_t(sourceChannels_) * 2;
  }

  uint32_t sourceRate_ = 44100;
  int sourceChannels_ = 2;
  const uint8_t* source_ = nullptr;
  size_t sourceIndex_ = 0;  // frames of source_ passed already
  uint32_t sourceFrames_ = 0;
  uint32_t targetRate_ = 44100;
  int targetChannels_ = 2;
  uint8_t* target_ = nullptr;
  uint32_t targetFrames_ = 0;
  uint32_t position_ = 0;
};

}  // namespace tesmond
