// A data stream over the byte range [start, start + length) of a block stream,
// read in large whole-block steps into a page-locked window aligned to the
// block size: what unbuffered file reads need, and what keeps a slow block
// source from being asked for every small client read.
#pragma once

#include <cstdint>

#include "zelk/ievents.h"
#include "zelk/istreams.h"

namespace zelk {

// length 0 reaches to the end of the block stream. Null for a missing block
// stream, a block size of 0 or a window too large to address.
Ref<IDataStream> MakeReadAheadStream(IMessageSource* source, IBlockStream* blocks,
                                     uint32_t window_blocks, uint64_t start, uint64_t length);

}  // namespace zelk
