// The one application object of the window tests, on the offscreen platform
// unless the caller chose another.
#pragma once

#include <QApplication>

namespace rivolet_test {

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "test_launcher_ui";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace rivolet_test
