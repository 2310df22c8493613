/*
 * Keeps, under one mutex, the set of recorders whose latest disc detection ended in the progress
 * phase without finding a disc.
 */
#include "wizard/core/disc_detection_notes.h"

#include "zelk/message_codes.h"

namespace tesmond {

void DiscDetectionNotes::OnMessage(zelk::IRecorder* recorder, zelk::Operation op, zelk::Phase phase,
                                   int32_t code) {
  // Codes from Attach other than these two leave the recorder's note as it was.
  if (op != zelk::Operation::Attach ||
      (code != zelk::kMsgDetectingCd && code != zelk::kMsgCdNotDetected))
    return;
  std::lock_guard lock(mutex_);
  // Each detection starts afresh; only its end decides.
  if (code == zelk::kMsgCdNotDetected && phase == zelk::Phase::Progress)
    becomingReady_.insert(recorder);
  else
    becomingReady_.erase(recorder);
}

bool DiscDetectionNotes::IsBecomingReady(zelk::IRecorder* recorder) const {
  std::lock_guard lock(mutex_);
  return becomingReady_.contains(recorder);
}

}  // namespace tesmond
