// The progress context of one track's preparation passes: it folds the pass
// being run into one fraction for the caller and remembers a cancel.
#pragma once

#include <cstdint>

#include "wizard/audio/audio_stream.h"

namespace tesmond {

struct TrackProgress {
  void* context = nullptr;
  ProgressCallback callback = nullptr;
  int32_t passCount = 1;
  int32_t passIndex = 0;
  bool cancelled = false;
  // The last fraction handed to the caller: what a pass reports is measured
  // against the duration known before decoding and can run over it, so each
  // pass is held to its own share and the whole never goes back.
  float reported = 0;

  // The ProgressCallback that streams call with a TrackProgress as context.
  static bool Report(void* trackProgress, float fraction);
  // The running pass is done, whatever its stream reported: a pass whose
  // work an earlier one already did (the measuring pass fixes the length
  // that the analysis would find) reports nothing of its own.
  bool CompletePass() { return Report(this, 1.0f); }
};

}  // namespace tesmond
