/*
 * Asks the desktop's screen saver service and the login manager to hold off while a write runs,
 * and takes both requests back afterwards. Inhibit sends two independent asynchronous calls, whose
 * replies arrive later through the event loop and leave a cookie or a file descriptor in the
 * object. Release gives back what has arrived and raises the generation, by which a reply still on
 * its way is known to be stale. A second Inhibit or Release in a row does nothing.
 */
#include "wizard/qt/dbus_inhibitor.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace tesmond::qt {
namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kReason = QStringLiteral("Writing an audio CD");

}  // namespace

DBusSleepInhibitor::DBusSleepInhibitor(QDBusConnection session, QDBusConnection system,
                                       QString application)
    : session_(std::move(session)),
      system_(std::move(system)),
      application_(std::move(application)) {}

// No bus is opened here: the flag makes the first Inhibit replace both connections with the
// desktop's own.
DBusSleepInhibitor::DBusSleepInhibitor(QString application)
    : session_(QString()),
      system_(QString()),
      application_(std::move(application)),
      desktopBuses_(true) {}

DBusSleepInhibitor::~DBusSleepInhibitor() {
  Release();
}

void DBusSleepInhibitor::Inhibit() {
  if (inhibited_)
    return;
  inhibited_ = true;
  // The reply handlers keep this number. Inhibit gives 1, Release 2 and a second Inhibit 3, so a
  // late reply to the first call fails the comparison although inhibited_ is true again.
  const uint64_t generation = ++generation_;
  if (desktopBuses_) {
    desktopBuses_ = false;
    session_ = QDBusConnection::sessionBus();
    system_ = QDBusConnection::systemBus();
  }

  if (session_.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("Inhibit"));
    call << application_ << kReason;
    // context_ owns the watcher and is the receiver too, so no callback can run once this object's
    // members are gone.
    auto* watcher = new QDBusPendingCallWatcher(session_.asyncCall(call), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this, generation](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       QDBusPendingReply<uint32_t> reply = *w;
                       if (reply.isError())
                         return;
                       if (generation == generation_ && inhibited_) {
                         screenSaverCookie_ = reply.value();
                         return;
                       }
                       // The service granted a request that was already given up. Release had no
                       // cookie to undo it with, so it is undone here.
                       QDBusMessage un = QDBusMessage::createMethodCall(
                           kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                           QStringLiteral("UnInhibit"));
                       un << reply.value();
                       session_.call(un, QDBus::NoBlock);
                     });
  }

  if (system_.isConnected()) {
    QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManager,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << application_ << kReason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(system_.asyncCall(call), &context_);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &context_,
                     [this, generation](QDBusPendingCallWatcher* w) {
                       w->deleteLater();
                       QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
                       // A lock that came too late is dropped with the reply.
                       if (!reply.isError() && generation == generation_ && inhibited_)
                         sleepLock_ = reply.value();
                     });
  }
}

void DBusSleepInhibitor::Release() {
  if (!inhibited_)
    return;
  inhibited_ = false;
  ++generation_;
  // Zero means that no cookie came: the call failed, had no bus, or is still unanswered, and the
  // last case is settled by the reply's own handler.
  if (screenSaverCookie_ != 0 && session_.isConnected()) {
    QDBusMessage un = QDBusMessage::createMethodCall(
        kScreenSaverService, kScreenSaverPath, kScreenSaverService, QStringLiteral("UnInhibit"));
    un << screenSaverCookie_;
    session_.call(un, QDBus::NoBlock);
  }
  screenSaverCookie_ = 0;
  // The login manager lets go when its descriptor is closed.
  sleepLock_ = QDBusUnixFileDescriptor();
}

}  // namespace tesmond::qt
