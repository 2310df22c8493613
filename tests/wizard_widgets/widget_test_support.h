// Helpers of the widget tests: finding controls by name, a modal window that
// shows up later, mouse events with buttons held, pictures of windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

namespace tesmond::qt::testkit {

template <class T>
T* Find(QObject* root, const QString& name) {
  T* found = root->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

// Runs `act` on the next modal window once it is open (a dialog that the
// code under test opens with exec), from the event loop that exec runs.
inline void WhenModal(std::function<void(QWidget*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      timer->stop();
      timer->deleteLater();
      act(modal);
    }
  });
  timer->start();
}

inline void SendMouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons held) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

// Saves a picture of the window in the build folder; returns its path.
inline QString SaveShot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(WIDGET_SHOTS_DIR));
  const QString path = QStringLiteral(WIDGET_SHOTS_DIR) + QLatin1Char('/') + name;
  widget->grab().save(path);
  return path;
}

}  // namespace tesmond::qt::testkit
