// The built-in filter "NORMALIZE": one pass measures a CD audio track's
// loudness (root mean square) and its loudest sample, after which every sample
// is scaled by a fixed gain that brings the track to the same loudness as every
// other, as far as its loudest sample leaves room.
#pragma once

#include <cstdint>

#include "wizard/audio/audio_stream.h"

namespace tesmond {

zelk::Ref<IFilterFactory> MakeNormalizeFactory();

// 16.16 fixed-point gain for a root mean square and the largest magnitude
// (0 to 32768) in sample units: what brings the track to the common loudness,
// but no more than keeps the largest sample within 16 bits, and at most 32
// times. 65536 keeps the samples as they are.
int32_t NormalizeGain(double rms, int32_t peak);

// Scales `samples` signed 16-bit samples in place by a 16.16 gain: the
// arithmetic shift of the exact product, saturated to 16 bits.
void ApplyGain(uint8_t* bytes, uint32_t samples, int32_t gain);

}  // namespace tesmond
