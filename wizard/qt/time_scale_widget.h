// The time scale under the playlist: coloured bands, ticks and minute labels
// painted from the page logic's layout.
#pragma once

#include <QWidget>

#include "wizard/time_scale.h"

namespace tesmond::qt {

class TimeScaleWidget final : public QWidget {
 public:
  explicit TimeScaleWidget(QWidget* parent = nullptr);

  void SetModel(const TimeScaleModel& model);
  const TimeScaleModel& model() const { return model_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TimeScaleModel model_;
};

}  // namespace tesmond::qt
