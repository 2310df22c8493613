// The progress context of one track's preparation passes: it folds the pass
// being run into one fraction for the caller and remembers a cancel.
#pragma once

#include <cstdint>

#include "wizard/audio_stream.h"

namespace tesmond {

struct TrackProgress {
  void* context = nullptr;
  ProgressCallback callback = nullptr;
  int32_t passCount = 1;
  int32_t passIndex = 0;
  bool cancelled = false;

  // The ProgressCallback that streams call with a TrackProgress as context.
  static bool Report(void* trackProgress, float fraction);
};

}  // namespace tesmond
