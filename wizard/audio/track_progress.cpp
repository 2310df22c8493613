#include "wizard/audio/track_progress.h"

#include <algorithm>

namespace tesmond {

bool TrackProgress::Report(void* trackProgress, float fraction) {
  auto* self = static_cast<TrackProgress*>(trackProgress);
  if (!self->callback)
    return true;
  const float passes = self->passCount > 0 ? static_cast<float>(self->passCount) : 1.0f;
  // NaN compares false both ways and is taken as the pass's start.
  const float share = fraction > 0 ? std::min(fraction, 1.0f) : 0.0f;
  const float whole = std::min((static_cast<float>(self->passIndex) + share) / passes, 1.0f);
  self->reported = std::max(self->reported, whole);
  if (self->callback(self->context, self->reported))
    return true;
  self->cancelled = true;
  return false;
}

}  // namespace tesmond
