// The write buffer: a ring of blocks + 1 blocks of page-lockable memory (one
// block always stays free, so equal cursors mean empty), filled from a queue of
// data streams by a fill thread of its own and emptied in whole blocks by the
// writing thread.
#pragma once

#include <cstdint>

#include "zelk/ibuffer.h"
#include "zelk/ievents.h"

namespace zelk {

// The blocks that IBuffer::Read would copy out, handed out where they lie in
// the ring instead, so the recorder can send them from there.
struct LentBlocks {
  const uint8_t* data = nullptr;
  uint32_t blocks = 0;
  // What IsEmpty would say once these blocks are out: the writer cannot ask
  // it while it still holds them.
  bool more = false;
};

// The writer's side of the engine's own ring, besides IBuffer::Read.
class BlockLender {
 public:
  // What Read would hand out, with the same reports, left in the ring until
  // GiveBack. False, with nothing done, when those blocks wrap round the
  // ring's end: Read copies them out then.
  virtual bool Lend(LentBlocks* out) = 0;
  // The writer is through with the lent blocks: their room is the fill
  // side's again. Every Lend that handed out blocks is given back before
  // the next Read, Lend or Stop.
  virtual void GiveBack(uint32_t blocks) = 0;

 protected:
  ~BlockLender() = default;
};

// Null when block_size or blocks is 0, the ring would pass 2 GiB, or its
// memory cannot be committed. max_read_blocks is the most one Read hands out.
Ref<IBuffer> MakeWriteBuffer(IMessageSource* source, uint32_t blocks, uint32_t block_size,
                             uint32_t max_read_blocks);

}  // namespace zelk
