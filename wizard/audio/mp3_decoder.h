// The built-in decoder "MP3Decode": MPEG audio files through the wizard's
// MPEG decoding layer, delivering exactly the length its analysis found.
#pragma once

#include "wizard/audio/audio_stream.h"
#include "wizard/audio/mpeg_decoder.h"

namespace tesmond {

zelk::Ref<IDecoderFactory> MakeMp3DecoderFactory(const MpegDecoderApi& api = kMpegDecoderApi);

}  // namespace tesmond
