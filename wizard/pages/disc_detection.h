// What the insert-disc wait asks about the engine's last look at a
// recorder's disc, beyond the disc object it got.
#pragma once

#include "zelk/irecorder.h"

namespace tesmond::pages {

class IDiscDetection {
 public:
  virtual ~IDiscDetection() = default;
  // True when that look ended with the unit still becoming ready (spinning
  // a disc up): the disc is not known yet, not missing. Any thread.
  virtual bool IsBecomingReady(zelk::IRecorder* recorder) = 0;
};

}  // namespace tesmond::pages
