/*
 * Rescales one pass's fraction to the whole track's and sets cancelled once the callback returns
 * false.
 */
#include "wizard/track_progress.h"

namespace tesmond {

bool TrackProgress::Report(void* trackProgress, float fraction) {
  auto* self = static_cast<TrackProgress*>(trackProgress);
  if (!self->callback)
    return true;
  const float passes = self->passCount > 0 ? static_cast<float>(self->passCount) : 1.0f;
  // Pass index 1 of 2 at 0.5 reports 0.75.
  if (self->callback(self->context, (static_cast<float>(self->passIndex) + fraction) / passes)) {
    return true;
  }
  self->cancelled = true;
  return false;
}

}  // namespace tesmond
