// The preparation steps of a write, run on the status page's preparation
// thread: the capacity check and each track's chain of streams (analysis),
// optional caching of every track in a temporary file, and the disc layout
// with the engine's write check. A step that fails leaves no stream in the
// playlist and no planned session on the disc.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "wizard/audio/audio_stream.h"
#include "wizard/pages/message_boxes.h"
#include "wizard/pages/wizard_state.h"

namespace tesmond::pages {

// A message box a step wants shown; the caller posts it to the window.
using StepMessage = std::function<void(BoxIcon icon, const std::string& text)>;
// A line a step wants in the status log; the caller posts it to the window.
using StepLine = std::function<void(const std::string& text)>;

struct Capacity {
  bool fits = false;
  int64_t capacitySeconds = 0;  // what the disc holds, whole seconds
  int64_t neededSeconds = 0;    // the playlist, rounded up to whole seconds
};

// remainingBlocks is the disc's signed count (negative: already too full).
Capacity CheckCapacity(uint64_t totalDurationMs, int32_t remainingBlocks);
// The capacity refusal's text.
std::string CapacityMessage(const Capacity& capacity);

// Checks the playlist against the disc's free space before anything is
// decoded, then builds every entry's stream. context and callback get the
// overall fraction and answer false to cancel. Each file that cannot be read
// gets a box by its title and a log line by its path, in playlist order.
bool AnalyzeTracks(IWizardState& state, zelk::ICD* disc, const StepMessage& message,
                   const StepLine& line, void* context, ProgressCallback callback);
// Replaces every entry's stream by a copy in a temporary file. A copy that
// ends because the user stopped the preparation (stopped is set) is no fault
// of the track and gets no box.
bool CacheTracks(IWizardState& state, const StepMessage& message, const std::atomic<bool>& stopped);
// One session with an audio track per entry, closed as a finished audio CD,
// then the write check; the entries' streams go to the tracks.
bool CreateDiscLayout(IWizardState& state, zelk::ICD* disc, zelk::IRecorder* recorder,
                      const StepMessage& message);
// Drops every entry's stream.
void ReleaseStreams(CPlaylist& playlist);

}  // namespace tesmond::pages
