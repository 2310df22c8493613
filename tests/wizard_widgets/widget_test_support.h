// Helpers of the widget tests: finding controls by name, a modal window that
// shows up later, mouse events with buttons held, pictures of windows.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace tesmond::qt::testkit {

template <class T>
T* Find(QObject* root, const QString& name) {
  T* found = root->findChild<T*>(name);
  EXPECT_NE(found, nullptr) << name.toStdString();
  return found;
}

// Runs `act` on the next modal window once it is open (a dialog that the
// code under test opens with exec), from the event loop that exec runs; a
// window already open (`besides`) does not count.
inline void WhenModal(std::function<void(QWidget*)> act, QWidget* besides = nullptr) {
  auto* timer = new QTimer;
  timer->setInterval(1);
  QObject::connect(timer, &QTimer::timeout, [timer, act, besides] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != besides) {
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

// Closes every modal window a run opens: the frame with its Exit
// button, a message box with its own button. Records what it closed.
class ModalCloser {
 public:
  ModalCloser() {
    timer_.setInterval(2);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal)
        return;
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        closed.push_back("box:" + box->text().toStdString());
        box->accept();
      } else if (auto* exit = modal->findChild<QPushButton*>(QStringLiteral("ctrl1009"))) {
        closed.push_back("frame:" + modal->windowTitle().toStdString());
        exit->click();
      } else {
        closed.push_back("other:" + modal->objectName().toStdString());
        modal->close();
      }
    });
    timer_.start();
  }
  std::vector<std::string> closed;

 private:
  QTimer timer_;
};

// Saves a picture of the window in the build folder; returns its path.
inline QString SaveShot(QWidget* widget, const QString& name) {
  QDir().mkpath(QStringLiteral(WIDGET_SHOTS_DIR));
  const QString path = QStringLiteral(WIDGET_SHOTS_DIR) + QLatin1Char('/') + name;
  widget->grab().save(path);
  return path;
}

// A WAV file of CD audio lasting `ms`.
inline void WriteWav(const std::string& path, uint32_t ms) {
  const uint32_t data = static_cast<uint32_t>(176400ull * ms / 1000);
  QByteArray b;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&](uint16_t v) {
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>(v >> 8));
  };
  b.append("RIFF");
  put32(36 + data);
  b.append("WAVEfmt ");
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(176400);
  put16(4);
  put16(16);
  b.append("data");
  put32(data);
  b.append(QByteArray(static_cast<int>(data), '\x10'));
  QFile f(QString::fromStdString(path));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(b);
}

}  // namespace tesmond::qt::testkit
