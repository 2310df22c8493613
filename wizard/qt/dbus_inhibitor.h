// Keeps the computer awake while a disc is written: the desktop's screen
// saver is inhibited on the session bus and sleep and idle on the system
// bus's login manager. Best effort: no bus or no service means nothing is
// inhibited, and no call ever waits on the window thread.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>
#include <cstdint>

#include "wizard/pages/main_dlg.h"

namespace tesmond::qt {

class DBusSleepInhibitor final : public ISleepInhibitor {
 public:
  // Who asks, as the services show it.
  DBusSleepInhibitor(QDBusConnection session, QDBusConnection system, QString application);
  // The desktop's own buses, reached only once a write starts.
  explicit DBusSleepInhibitor(QString application);
  ~DBusSleepInhibitor() override;

  void Inhibit() override;
  void Release() override;

  bool holdsScreenSaver() const { return screenSaverCookie_ != 0; }
  bool holdsSleep() const { return sleepLock_.isValid(); }

 private:
  QDBusConnection session_;
  QDBusConnection system_;
  QString application_;
  bool desktopBuses_ = false;
  // Replies that come after a Release belong to an inhibition already given
  // up; they are handed back at once.
  uint64_t generation_ = 0;
  bool inhibited_ = false;
  uint32_t screenSaverCookie_ = 0;
  QDBusUnixFileDescriptor sleepLock_;
  QObject context_;
};

}  // namespace tesmond::qt
