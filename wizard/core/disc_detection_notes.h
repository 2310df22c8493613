// What the engine said the last time it looked at the disc in each
// recorder. A unit that was still spinning a disc up when the engine's wait
// for it ran out is reported as not detected in the progress phase: its
// disc is not known yet, which is not the same as a drive without a disc.
// The insert-disc wait asks here so that it does not open the tray on a
// disc just put in.
#pragma once

#include <cstdint>
#include <mutex>
#include <set>

#include "zelk/ievents.h"

namespace tesmond {

class DiscDetectionNotes {
 public:
  // Every engine report, on whatever thread reports it.
  void OnMessage(zelk::IRecorder* recorder, zelk::Operation op, zelk::Phase phase, int32_t code);
  // True when the recorder's last disc detection ended with the unit still
  // becoming ready. Any thread.
  bool IsBecomingReady(zelk::IRecorder* recorder) const;

 private:
  mutable std::mutex mutex_;
  // Compared only, never called: no references are held.
  std::set<const zelk::IRecorder*> becomingReady_;
};

}  // namespace tesmond
