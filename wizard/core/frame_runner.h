// The wizard frame with its pages, run modally. The windowing layer
// implements it (the frame, the playlist, write options and write status
// pages); tests fake it.
#pragma once

#include <string>

namespace tesmond {

class CTesmondApp;

// The frame's dialog results.
inline constexpr int kFrameResultExit = 1009;
// Back on the first page with an empty page history.
inline constexpr int kFrameResultBackFromFirstPage = 1010;

struct FrameStart {
  // Icon files of the frame; empty for the default.
  std::string largeIcon;
  std::string smallIcon;
};

class IFrameRunner {
 public:
  virtual ~IFrameRunner() = default;
  // Builds the frame and its three pages over `app` (its playlist, manager,
  // sink, settings), runs it until it ends and returns its dialog result.
  virtual int RunFrame(CTesmondApp& app, const FrameStart& start) = 0;
};

}  // namespace tesmond
