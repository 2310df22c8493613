// The built-in filter "CONVERT2CDA": any decoder's output to CD audio
// (44100 Hz, 16-bit, stereo), with an analysis pass that fixes the exact
// number of bytes the conversion will deliver.
#pragma once

#include "wizard/audio/audio_stream.h"

namespace tesmond {

zelk::Ref<IFilterFactory> MakeConvert2CdaFactory();

}  // namespace tesmond
