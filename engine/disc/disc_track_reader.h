// Reads one track of the inserted disc back through the recorder, block by
// block, for the track's data stream.
#pragma once

#include <cstdint>

#include "engine/drivers/driver_descriptor.h"
#include "zelk/ievents.h"
#include "zelk/irecorder.h"
#include "zelk/istreams.h"
#include "zelk/object_impl.h"

namespace zelk {

class DiscTrackReader final : public Object<IBlockStream, kIdBlockStream> {
 public:
  // Asks the recorder for the sector size of the request at once; a request
  // it cannot serve leaves the reader in error, with no length.
  DiscTrackReader(IMessageSource* source, IDevice* device,
                  const drivers::ReadBlocksRequest& request);

  void* QuerySource(int32_t id) override;
  uint32_t GetBlockSize() override;
  uint64_t GetBlockCount() override;
  uint64_t GetLength() override;
  bool Reset() override;
  // Whole blocks, never past the track's last one; 0 on a failed read, which
  // leaves the position where it was.
  uint64_t ReadBlocks(void* buf, uint64_t count) override;
  bool SkipBlocks(uint64_t count) override;
  bool IsEOF() override;
  bool HasError() override;
  bool Test() override;

  uint64_t GetPosition() const { return position_; }

 private:
  ~DiscTrackReader() override = default;

  uint64_t position_ = 0;
  Ref<IMessageSource> source_;
  Ref<IDevice> device_;
  bool error_ = false;
  uint32_t bytesPerSector_ = 0;
  drivers::ReadBlocksRequest request_;
};

}  // namespace zelk
