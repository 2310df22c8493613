// A block stream over a file, its block the unbuffered-read alignment of the
// file's volume. It tells the client where the file lies and when a read was
// slow, since such sources are the usual cause of a buffer underrun.
#pragma once

#include <string>

#include "platform/volume_kind.h"
#include "zelk/ievents.h"
#include "zelk/istreams.h"
#include "zelk/istring.h"

namespace zelk {

using VolumeProbe = platform::VolumeKind (*)(const std::string& path);

// Null only for a null path; a file that cannot be opened gives a stream that
// has reported why and is in error. Tests hand in a probe that places the
// file on a medium of their choice.
Ref<IBlockStream> MakeFileStream(IMessageSource* source, IString* path,
                                 VolumeProbe probe = platform::QueryVolumeKind);

}  // namespace zelk
