// After the last step of a write, the unit is asked what the disc now holds
// and its answer is compared with what the write asked for: closed for good
// or left open for more sessions as planned, the number of tracks, where each
// track starts, and after a test write, the disc as it was before. A unit
// that finishes a disc differently from what it was told, or not at all, is
// otherwise taken on trust.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/drivers/driver_descriptor.h"
#include "zelk/idisc.h"
#include "zelk/ievents.h"

namespace zelk {

struct PlacedTrack {
  int32_t number = 0;
  int32_t start = 0;  // block address of index 1

  bool operator==(const PlacedTrack&) const = default;
};

// What one write asked of the disc.
struct DiscExpectation {
  bool simulation = false;
  // Closed for good; otherwise left open for another session.
  bool finalized = false;
  // Already on the disc before the write, from its written sessions.
  std::vector<PlacedTrack> before;
  // Put on the disc by this write, in order.
  std::vector<PlacedTrack> written;
};

// The tracks of the written sessions of a disc model.
std::vector<PlacedTrack> TracksBefore(ICD* cd, int32_t firstNewSession);

// Waits a bounded time for the unit to be ready, reads what the disc holds
// through the descriptor and compares. False, with the difference reported
// as a failure, when the disc is not as asked; true when it is, and when the
// unit cannot tell (said in the log).
bool CheckWrittenDisc(IMessageSource* source, const drivers::DriverDescriptor& descriptor,
                      drivers::DriverHandle* handle, const DiscExpectation& asked);

}  // namespace zelk
