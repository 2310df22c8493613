// The time scale under the playlist: how much of a CD the tracks fill, as
// ticks with dark and bright colours and labels. The page sets the values;
// Layout turns them into the rectangles, lines and texts the window paints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tesmond {

// Colours as 0x00BBGGRR.
struct TimeTick {
  uint32_t position = 0;  // seconds
  float length = 0;       // fraction of the height
  uint32_t colour = 0;
  std::string label;
};

struct TimeScaleModel {
  uint32_t minimum = 0;
  uint32_t maximum = 0;
  uint32_t position = 0;
  std::vector<TimeTick> dark;
  std::vector<TimeTick> bright;
  uint32_t textColour = 0;
  uint32_t penColour = 0;
};

// The scale of the playlist page: 0 to 90 minutes, a tick every 5 minutes,
// green up to 74 minutes, yellow up to 80 and red above, a label every 20.
TimeScaleModel MakeCdTimeScale();

struct TimeScaleLayout {
  struct Rect {
    int left, top, right, bottom;  // right and bottom exclusive
    uint32_t colour;
  };
  struct Line {
    int x, top, bottom;  // bottom exclusive
  };
  struct Label {
    int left, bottom;  // the text's left edge and baseline box bottom
    std::string text;
  };
  std::vector<Rect> bands;  // painted in order: dark over the width, then bright
  std::vector<Line> ticks;  // in the pen colour
  std::vector<Label> labels;
};

// For a control of width x height pixels; textWidth measures a label.
TimeScaleLayout LayoutTimeScale(const TimeScaleModel& model, int width, int height,
                                const std::function<int(const std::string&)>& textWidth);

}  // namespace tesmond
