// The write buffer: a ring of blocks + 1 blocks of page-lockable memory (one
// block always stays free, so equal cursors mean empty), filled from a queue of
// data streams by a fill thread of its own and emptied in whole blocks by the
// writing thread.
#pragma once

#include <cstdint>

#include "zelk/ibuffer.h"
#include "zelk/ievents.h"

namespace zelk {

// Null when block_size or blocks is 0, the ring would pass 2 GiB, or its
// memory cannot be committed. max_read_blocks is the most one Read hands out.
Ref<IBuffer> MakeWriteBuffer(IMessageSource* source, uint32_t blocks, uint32_t block_size,
                             uint32_t max_read_blocks);

}  // namespace zelk
