// A data stream that reads a primary stream and, from the byte where the
// primary fails or falls short, its backup (the write process backs every
// track with silence of the same length).
#pragma once

#include "zelk/ievents.h"
#include "zelk/istreams.h"

namespace zelk {

// Null when either stream is missing. The source is not referenced: its owner
// outlives every stream it makes.
Ref<IDataStream> MakeBackupOnErrorStream(IMessageSource* source, IDataStream* primary,
                                         IDataStream* backup);

}  // namespace zelk
