#include "wizard/qt/ui_poster.h"

#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace tesmond::qt {

UiPoster MakeUiPoster(QObject* context) {
  return [context](UiCall call) {
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
  };
}

void QtUiQueue::Post(std::function<void()> task) {
  QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

void QtUiQueue::PostAfter(uint32_t ms, std::function<void()> task) {
  // A timer must be started on the window thread; a worker posts it there.
  QMetaObject::invokeMethod(
      context_,
      [context = context_, ms, task = std::move(task)]() mutable {
        QTimer::singleShot(static_cast<int>(ms), context, std::move(task));
      },
      Qt::QueuedConnection);
}

}  // namespace tesmond::qt
