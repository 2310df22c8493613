/*
 * Runs the sleep inhibitor against a private dbus-daemon started for each fixture test, with two
 * fake services that record what they are asked. The fixture holds one connection for the services
 * and each test opens two more for the inhibitor, so requests really cross the bus. The fakes live
 * on the test's thread, so their slots run only while a waiting macro turns the event loop. A
 * screen saver inhibition is followed by its cookie, a sleep inhibition by whether the write end
 * of a pipe is still open.
 */
#include "wizard/qt/dbus_inhibitor.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace tesmond::qt {
namespace {

// The desktop's screen saver as far as the inhibitor uses it.
class FakeScreenSaver final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

 public:
  int inhibits = 0;
  std::vector<uint> released;
  // Raised before it is returned, so the first cookie handed out is 42.
  uint nextCookie = 41;

 public slots:
  uint Inhibit(const QString& application, const QString& reason) {
    EXPECT_EQ(application, "Velmoria");
    EXPECT_FALSE(reason.isEmpty());
    ++inhibits;
    return ++nextCookie;
  }
  void UnInhibit(uint cookie) { released.push_back(cookie); }
};

// The login manager: each inhibition is the write end of a pipe whose read
// end tells when the inhibitor has let go of it.
class FakeLoginManager final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

 public:
  ~FakeLoginManager() override {
    for (int fd : readEnds)
      ::close(fd);
  }
  std::vector<QString> what;
  std::vector<int> readEnds;

  // True when every descriptor handed out has been closed by its holder.
  bool AllReleased() {
    // Nothing is ever written to the pipes, so a read end stays silent while a write end is open
    // and reports POLLHUP once the last one closes. The zero timeout makes this a snapshot. With
    // no descriptors handed out the answer is true, so a test must first see that a request
    // arrived.
    for (int fd : readEnds) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 0) != 1 || !(p.revents & (POLLHUP | POLLIN)))
        return false;
    }
    return true;
  }

 public slots:
  QDBusUnixFileDescriptor Inhibit(const QString& w, const QString&, const QString&,
                                  const QString& mode) {
    EXPECT_EQ(mode, "block");
    what.push_back(w);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    readEnds.push_back(fds[0]);
    // The wrapper duplicates the descriptor, so the original is closed here; left open, it would
    // keep the pipe alive and AllReleased could not turn true.
    QDBusUnixFileDescriptor lock(fds[1]);
    ::close(fds[1]);
    return lock;
  }
};

// A private session bus for one test, with the fake services on it.
class DBusInhibitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty())
      GTEST_SKIP() << "no dbus-daemon";
    // Without forking, the daemon stays the direct child of bus_, so TearDown can terminate it.
    // Its address comes on standard output, and that line also tells that it is ready.
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
    if (!bus_.waitForStarted(5000) || !bus_.waitForReadyRead(5000))
      GTEST_SKIP() << "dbus-daemon did not start";
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    QDBusConnection services = Connect(QStringLiteral("services"));
    // The objects are registered before the names, so whoever finds a service by name also finds
    // its object.
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"),
                                        &screenSaver_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerObject(QStringLiteral("/org/freedesktop/login1"), &login_,
                                        QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    ASSERT_TRUE(services.registerService(QStringLiteral("org.freedesktop.login1")));
  }
  void TearDown() override {
    // Qt keeps connections by name for the whole process and the fixture's tests reuse the same
    // names, so each must be dropped before the next test connects to a new daemon.
    for (const QString& name : names_)
      QDBusConnection::disconnectFromBus(name);
    if (bus_.state() != QProcess::NotRunning) {
      bus_.terminate();
      bus_.waitForFinished(5000);
    }
  }
  QDBusConnection Connect(const QString& name) {
    names_.push_back(name);
    QDBusConnection c = QDBusConnection::connectToBus(address_, name);
    EXPECT_TRUE(c.isConnected()) << c.lastError().message().toStdString();
    return c;
  }

  QProcess bus_;
  QString address_;
  std::vector<QString> names_;
  FakeScreenSaver screenSaver_;
  FakeLoginManager login_;
};

TEST_F(DBusInhibitorTest, InhibitsWhileWritingAndLetsGoAfter) {
  DBusSleepInhibitor inhibitor(Connect("session"), Connect("system"), QStringLiteral("Velmoria"));
  inhibitor.Inhibit();
  inhibitor.Inhibit();  // once only
  QTRY_VERIFY_WITH_TIMEOUT(inhibitor.holdsScreenSaver() && inhibitor.holdsSleep(), 5000);
  EXPECT_EQ(screenSaver_.inhibits, 1);
  EXPECT_EQ(login_.what, (std::vector<QString>{"sleep:idle"}));
  EXPECT_FALSE(login_.AllReleased());

  inhibitor.Release();
  // Both flags drop at once, but UnInhibit still has to cross the bus, hence the wait below.
  EXPECT_FALSE(inhibitor.holdsScreenSaver());
  EXPECT_FALSE(inhibitor.holdsSleep());
  QTRY_COMPARE_WITH_TIMEOUT(screenSaver_.released.size(), size_t{1}, 5000);
  EXPECT_EQ(screenSaver_.released[0], 42u);
  EXPECT_TRUE(login_.AllReleased());
}

TEST_F(DBusInhibitorTest, AnAnswerAfterTheWriteEndedIsHandedBack) {
  DBusSleepInhibitor inhibitor(Connect("session"), Connect("system"), QStringLiteral("Velmoria"));
  inhibitor.Inhibit();
  // The event loop has not turned since Inhibit, so no answer can have been handled yet.
  inhibitor.Release();  // before either service answered
  QTRY_COMPARE_WITH_TIMEOUT(screenSaver_.released.size(), size_t{1}, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(login_.what.size(), size_t{1}, 5000);
  // Leaves time for a late answer to reach the inhibitor, so that one wrongly kept would show in
  // the flags below.
  QTest::qWait(20);
  EXPECT_FALSE(inhibitor.holdsScreenSaver());
  EXPECT_FALSE(inhibitor.holdsSleep());
  QTRY_VERIFY_WITH_TIMEOUT(login_.AllReleased(), 5000);
}

// No connection of this name was ever opened, so both are disconnected; the test needs no daemon
// and stands outside the fixture.
TEST(DBusInhibitorWithoutBus, DoesNothing) {
  DBusSleepInhibitor inhibitor(QDBusConnection(QStringLiteral("nowhere")),
                               QDBusConnection(QStringLiteral("nowhere")),
                               QStringLiteral("Velmoria"));
  inhibitor.Inhibit();
  EXPECT_FALSE(inhibitor.holdsScreenSaver());
  inhibitor.Release();
}

}  // namespace
}  // namespace tesmond::qt

#include "dbus_inhibitor_test.moc"
