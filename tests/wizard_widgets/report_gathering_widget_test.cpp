#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/clock.h"
#include "platform/event.h"
#include "widget_test_support.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/fake_engine.h"
#include "wizard/qt/qt_windowing.h"
#include "wizard/wizard_fakes.h"

namespace tesmond::qt {
namespace {

using tesmond::testkit::FakeCreateManager;
using tesmond::testkit::FakeEngine;
using tesmond::testkit::LastFakeManager;

// Send Report from the frame's menu while the drives are scanned: the scan
// (the engine's system information) waits until the test lets it go, as it
// would for a unit that is slow to answer or times out.
class ReportGathering : public ::testing::Test {
 protected:
  // Only a window thread that never comes back waits this long.
  static constexpr uint32_t kWatchdogMs = 3000;

  void SetUp() override {
    std::string pattern = std::filesystem::temp_directory_path() / "report_gathering_XXXXXX";
    root_ = mkdtemp(pattern.data());
    std::filesystem::create_directories(root_ + "/lib/lang");
    std::filesystem::create_directories(root_ + "/config");
  }
  void TearDown() override {
    for (const std::string& report : shell_.files)
      std::filesystem::remove(report);
    std::filesystem::remove_all(root_);
  }

  // Runs the wizard and picks Send Report from its frame's menu. Once the
  // scan has started, a timer on the window thread calls `whileScanning` at
  // each tick until it answers true, which lets the scan end.
  int32_t RunWithReport(std::function<bool(QWidget* frame)> whileScanning) {
    testkit::WhenModal([this, whileScanning](QWidget* frame) {
      LastFakeManager()->duringSystemInformation = [this] {
        scanning_.Set();
        released_ = release_.Wait(kWatchdogMs);
      };
      QTimer watch;
      QObject::connect(&watch, &QTimer::timeout, [&, frame = QPointer<QWidget>(frame)] {
        if (!scanning_.IsSet() || release_.IsSet())
          return;
        ++ticksWhileScanning_;
        if (whileScanning(frame))
          release_.Set();
      });
      watch.start(1);
      Find<QAction>(frame, "ctrl1040")->trigger();
      watch.stop();
      if (frame->isVisible())
        Find<QPushButton>(frame, "ctrl1009")->click();
    });
    WizardServices s;
    s.createManager = &FakeCreateManager;
    s.frame = &runner_;
    s.dialogs = &dialogs_;
    s.shell = &shell_;
    s.libraryFolder = root_ + "/lib";
    s.settingsDirectory = root_ + "/config";
    CTesmondApp app(s);
    StartFlarexParams p{};
    p.registryKey = "Velmoria\\Report";
    p.language = "English";
    p.appName = "Velmoria Burner";
    p.aboutText = "About Velmoria";
    return app.RunWizard(p);
  }

  static QWidget* Box() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("CPleaseWaitDlg") && w->isVisible())
        return w;
    return nullptr;
  }

  std::string ReadReport() {
    if (shell_.files.size() != 1)
      return {};
    std::ifstream in(shell_.files[0]);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  platform::FakeClock clock_{1000};
  platform::ScopedClock scopedClock_{clock_};
  std::string root_;
  QtFrameRunner runner_;
  QtUserDialogs dialogs_;
  tesmond::testkit::FakeShell shell_;
  platform::Event scanning_{platform::Event::Mode::kManualReset};
  platform::Event release_{platform::Event::Mode::kManualReset};
  bool released_ = false;
  int ticksWhileScanning_ = 0;

  template <class T>
  static T* Find(QObject* root, const char* name) {
    return testkit::Find<T>(root, QString::fromLatin1(name));
  }
};

TEST_F(ReportGathering, TheWindowsKeepDrawingWhileTheDrivesAreScanned) {
  bool boxSeen = false;
  const int32_t result = RunWithReport([&](QWidget* frame) {
    if (!Box()) {
      // The box waits for its delay, on the injectable clock.
      clock_.Advance(1500);
      return false;
    }
    boxSeen = true;
    EXPECT_EQ(Find<QWidget>(Box(), "ctrl1026")->property("text").toString().toStdString(),
              "One moment please!\nGathering system information");
    EXPECT_FALSE(Box()->grab().isNull());
    EXPECT_FALSE(frame->grab().isNull());
    testkit::SaveShot(Box(), QStringLiteral("report_gathering.png"));
    return true;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(released_);
  EXPECT_TRUE(boxSeen);
  EXPECT_GT(ticksWhileScanning_, 1);
  EXPECT_EQ(Box(), nullptr);
  const std::string report = ReadReport();
  EXPECT_NE(report.find("Buffer Size:0\n\nFAKE SYSTEM\nLog File:\n"), std::string::npos) << report;
}

TEST_F(ReportGathering, ClosingTheFrameDuringTheScanEndsTheRunCleanly) {
  QPointer<QWidget> closed;
  const int32_t result = RunWithReport([&](QWidget* frame) {
    if (!closed) {
      closed = frame;
      frame->close();
      return false;
    }
    // The frame went while the scan still runs; the scan ends afterwards.
    EXPECT_FALSE(frame->isVisible());
    return true;
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(released_);
  EXPECT_EQ(closed, nullptr);  // the frame window is gone with the run
  EXPECT_EQ(Box(), nullptr);
  // The report that was asked for still goes out, and the run gave back
  // every engine object it took.
  EXPECT_NE(ReadReport().find("FAKE SYSTEM\nLog File:\n"), std::string::npos);
  EXPECT_EQ(FakeEngine().liveManagers.load(), 0);
  EXPECT_EQ(FakeEngine().liveStrings.load(), 0);
}

}  // namespace
}  // namespace tesmond::qt
