#include "engine/disc/disc_track_reader.h"

#include <algorithm>

namespace zelk {

DiscTrackReader::DiscTrackReader(IMessageSource* source, IDevice* device,
                                 const drivers::ReadBlocksRequest& request)
    : source_(share(source)), device_(share(device)), request_(request) {
  uint32_t bytesPerSector = 0;
  if (!device_ || !device_->ReadBlocks(nullptr, 0, &request_, nullptr, &bytesPerSector) ||
      bytesPerSector == 0) {
    error_ = true;
    return;
  }
  bytesPerSector_ = bytesPerSector;
}

void* DiscTrackReader::QuerySource(int32_t id) {
  void* out = nullptr;
  if (device_)
    device_->QueryInterface(id, &out);
  return out;
}

uint32_t DiscTrackReader::GetBlockSize() {
  return bytesPerSector_;
}

uint64_t DiscTrackReader::GetBlockCount() {
  return request_.count;
}

uint64_t DiscTrackReader::GetLength() {
  return uint64_t{bytesPerSector_} * request_.count;
}

bool DiscTrackReader::Reset() {
  position_ = 0;
  error_ = bytesPerSector_ == 0;
  return !error_;
}

uint64_t DiscTrackReader::ReadBlocks(void* buf, uint64_t count) {
  if (error_ || !buf)
    return 0;
  const uint64_t at = position_ / bytesPerSector_;
  const uint64_t left = request_.count > at ? request_.count - at : 0;
  // Blocks past the track belong to the next track or the lead-out.
  const uint64_t wanted = std::min(count, left);
  auto* out = static_cast<uint8_t*>(buf);
  uint64_t done = 0;
  while (done < wanted) {
    // One call never asks for more than the entry can count in 32 bits.
    const uint64_t step = std::min<uint64_t>(wanted - done, UINT32_MAX / bytesPerSector_);
    const drivers::ReadBlocksRequest part{static_cast<uint32_t>(request_.lba + at + done),
                                          static_cast<uint32_t>(step), request_.sectorType,
                                          request_.fieldFlags};
    const auto maxBytes = static_cast<uint32_t>(step * bytesPerSector_);
    uint32_t bytesRead = 0;
    uint32_t bytesPerSector = 0;
    const bool ok = device_->ReadBlocks(out + done * bytesPerSector_, maxBytes, &part, &bytesRead,
                                        &bytesPerSector);
    // A call that read nothing, more than it was given room for, or in
    // sectors of another size than the buffer is laid out in, cannot be
    // trusted any more than a failed one.
    if (!ok || bytesPerSector != bytesPerSector_ || bytesRead > maxBytes ||
        bytesRead < bytesPerSector_) {
      error_ = true;
      return 0;
    }
    done += bytesRead / bytesPerSector_;
  }
  position_ += done * bytesPerSector_;
  return done * bytesPerSector_;
}

bool DiscTrackReader::SkipBlocks(uint64_t count) {
  if (bytesPerSector_ == 0)
    return true;
  if (count > (GetLength() - position_) / bytesPerSector_)
    return false;
  position_ += count * bytesPerSector_;
  return true;
}

bool DiscTrackReader::IsEOF() {
  return position_ == GetLength();
}

bool DiscTrackReader::HasError() {
  return error_;
}

bool DiscTrackReader::Test() {
  return !error_;
}

}  // namespace zelk
