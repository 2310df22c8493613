#include "wizard/core/disc_detection_notes.h"

namespace tesmond {
namespace {

constexpr int32_t kCodeDetecting = 6;
constexpr int32_t kCodeNotDetected = 8;

}  // namespace

void DiscDetectionNotes::OnMessage(zelk::IRecorder* recorder, zelk::Operation op, zelk::Phase phase,
                                   int32_t code) {
  if (op != zelk::Operation::Attach || (code != kCodeDetecting && code != kCodeNotDetected))
    return;
  std::lock_guard lock(mutex_);
  // Each detection starts afresh; only its end decides.
  if (code == kCodeNotDetected && phase == zelk::Phase::Progress)
    becomingReady_.insert(recorder);
  else
    becomingReady_.erase(recorder);
}

bool DiscDetectionNotes::IsBecomingReady(zelk::IRecorder* recorder) const {
  std::lock_guard lock(mutex_);
  return becomingReady_.contains(recorder);
}

}  // namespace tesmond
