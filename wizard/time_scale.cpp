/*
 * Builds the scale's ticks in seconds, then maps them to pixels for a given control size.
 * MakeCdTimeScale leaves the position at 0, so a caller sets it before LayoutTimeScale, which only
 * reads the model. Dark bands span the whole scale; the bright ones come later in the list and
 * cover them up to the position.
 */
#include "wizard/time_scale.h"

#include <algorithm>

#include "wizard/ui_text.h"

namespace tesmond {
namespace {

struct ScaleColours {
  uint32_t upTo;  // seconds, inclusive
  uint32_t dark;
  uint32_t bright;
};

// A CD of 74 minutes takes the green part, one of 80 minutes the yellow;
// beyond that it hardly ever fits.
constexpr ScaleColours kColours[] = {
    {4440, 0x008000, 0x00FF00},
    {4800, 0x008080, 0x00FFFF},
    {UINT32_MAX, 0x000080, 0x0000FF},
};
constexpr uint32_t kRangeSeconds = 5400;
constexpr uint32_t kTickSeconds = 300;

}  // namespace

TimeScaleModel MakeCdTimeScale() {
  TimeScaleModel m;
  m.minimum = 0;
  m.maximum = kRangeSeconds;
  m.textColour = 0xFFFFFF;
  m.penColour = 0x000000;
  for (uint32_t s = 0, n = 0; s <= kRangeSeconds; s += kTickSeconds, ++n) {
    // The last entry's UINT32_MAX matches every second, so the search can't return the end and the
    // dereference holds.
    const ScaleColours& c = *std::find_if(std::begin(kColours), std::end(kColours),
                                          [s](const ScaleColours& k) { return s <= k.upTo; });
    TimeTick tick;
    tick.position = s;
    if (n % 4 == 0) {
      tick.length = 0.5f;
      tick.label =
          FormatUiText(UiText("Global.TimeMin", "%02dmin"), {static_cast<int64_t>(s / 60)});
    } else {
      tick.length = 0.3f;
    }
    tick.colour = c.dark;
    m.dark.push_back(tick);
    tick.colour = c.bright;
    m.bright.push_back(tick);
  }
  return m;
}

TimeScaleLayout LayoutTimeScale(const TimeScaleModel& model, int width, int height,
                                const std::function<int(const std::string&)>& textWidth) {
  TimeScaleLayout out;
  // Inside the frame, the right edge one pixel further in.
  const int left = 1, top = 1, right = width - 2, bottom = height - 1;
  // Too small a control or an empty range gives an empty layout; past here span is above zero for
  // the division in x.
  if (right <= left || bottom <= top || model.maximum <= model.minimum)
    return out;
  const int64_t span = model.maximum - model.minimum;
  // Values outside the range land on its edges. At width 202, 2700 of 5400 seconds gives 1 + 199 *
  // 2700 / 5400 = 100, rounded down.
  auto x = [&](uint32_t value) {
    const int64_t v = std::clamp<int64_t>(value, model.minimum, model.maximum);
    return left + static_cast<int>((right - left) * (v - model.minimum) / span);
  };
  const size_t n = model.dark.size();
  for (size_t i = 0; i + 1 < n; ++i)
    out.bands.push_back({x(model.dark[i].position), top, x(model.dark[i + 1].position), bottom,
                         model.dark[i].colour});
  const int filled = x(model.position);
  for (size_t i = 0; i + 1 < n && i + 1 < model.bright.size(); ++i) {
    const int from = x(model.bright[i].position);
    // Cuts the band the position falls in; later bands come out empty and are skipped.
    const int to = std::min(x(model.bright[i + 1].position), filled);
    if (to > from)
      out.bands.push_back({from, top, to, bottom, model.bright[i].colour});
  }
  const int inner = bottom - top;
  for (const TimeTick& tick : model.dark) {
    const int tx = x(tick.position);
    out.ticks.push_back({std::max(tx - 1, left), top,
                         top + static_cast<int>(tick.length * static_cast<float>(inner))});
    if (tick.label.empty())
      continue;
    const int w = textWidth(tick.label);
    // Centres the label on its tick but keeps it inside the frame; the left edge wins if it is too
    // wide.
    const int labelLeft = std::max(left, std::min(tx - w / 2, right - w));
    out.labels.push_back({labelLeft, bottom, tick.label});
  }
  return out;
}

}  // namespace tesmond
