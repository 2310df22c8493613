#include "wizard/qt/time_scale_widget.h"

#include <QPainter>

#include "wizard/qt/qt_text.h"

namespace tesmond::qt {

TimeScaleWidget::TimeScaleWidget(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void TimeScaleWidget::SetModel(const TimeScaleModel& model) {
  model_ = model;
  update();
}

QSize TimeScaleWidget::sizeHint() const {
  // The long ticks reach half way down; the labels sit below them.
  return {400, fontMetrics().height() * 2 + 6};
}

QSize TimeScaleWidget::minimumSizeHint() const {
  return {100, sizeHint().height()};
}

void TimeScaleWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics metrics = fontMetrics();
  const TimeScaleLayout layout =
      LayoutTimeScale(model_, width(), height(),
                      [&](const std::string& text) { return metrics.horizontalAdvance(Q(text)); });
  // A sunken frame, as of a progress bar.
  const QRect r = rect();
  p.setPen(palette().color(QPalette::Dark));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(palette().color(QPalette::Light));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());

  for (const TimeScaleLayout::Rect& band : layout.bands)
    p.fillRect(QRect(QPoint(band.left, band.top), QPoint(band.right - 1, band.bottom - 1)),
               ColourOf(band.colour));
  p.setPen(QPen(ColourOf(model_.penColour), 1));
  for (const TimeScaleLayout::Line& tick : layout.ticks)
    p.drawLine(tick.x, tick.top, tick.x, tick.bottom - 1);
  // Each label twice: in the pen colour, then one pixel up and left in the
  // text colour, so it reads on every band.
  for (const TimeScaleLayout::Label& label : layout.labels) {
    const int baseline = label.bottom - metrics.descent() - 1;
    p.setPen(ColourOf(model_.penColour));
    p.drawText(label.left, baseline, Q(label.text));
    p.setPen(ColourOf(model_.textColour));
    p.drawText(label.left - 1, baseline - 1, Q(label.text));
  }
}

}  // namespace tesmond::qt
