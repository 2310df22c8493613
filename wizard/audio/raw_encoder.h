// The built-in encoder "RAWENCODER", the last link of a track's chain: it
// fixes the exact length of a CD audio stream, offers the stream's sample
// frames as the blocks of an engine block stream and has the engine read it
// ahead.
#pragma once

#include "wizard/audio/audio_stream.h"

namespace tesmond {

zelk::Ref<IEncoderFactory> MakeRawEncoderFactory();

// The block stream alone, over a stream whose length is already fixed.
zelk::Ref<zelk::IBlockStream> MakeRawBlockStream(IAudioStream* source);

}  // namespace tesmond
