// The built-in decoder "WAVEDecode" for uncompressed PCM RIFF WAVE files.
#pragma once

#include "wizard/audio/audio_stream.h"

namespace tesmond {

zelk::Ref<IDecoderFactory> MakeWavDecoderFactory();

}  // namespace tesmond
