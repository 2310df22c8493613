// How the engine event sink and the status page meet. The sink turns engine
// reports into status lines, progress and buffer fill and hands them to the
// page's target from whatever thread reports; the page posts them on to its
// window thread. The page sets the sink's abort answers and reads the first
// error of a write.
#pragma once

#include <cstdint>
#include <string>

#include "wizard/pages/disc_detection.h"

namespace tesmond::pages {

class IStatusTarget {
 public:
  virtual ~IStatusTarget() = default;
  // Any thread.
  virtual void PostStatusLine(std::string text) = 0;
  virtual void PostDebugLine(std::string text) = 0;
  virtual void PostProgress(int32_t percent) = 0;
  virtual void PostBuffer(int32_t percent) = 0;
};

// The sink also heard what the engine said while it looked for a disc.
class IWriteControl : public IDiscDetection {
 public:
  // Null: the sink only logs.
  virtual void SetStatusTarget(IStatusTarget* target) = 0;
  virtual void SetWriteAbort(bool abort) = 0;
  virtual void SetPreparationAbort(bool abort) = 0;
  virtual int32_t GetFirstError() = 0;
  virtual void ClearFirstError() = 0;
};

}  // namespace tesmond::pages
