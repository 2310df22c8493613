#include "wizard/qt/qt_windowing.h"

#include <QApplication>
#include <QEventLoop>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <thread>

#include "platform/clock.h"
#include "platform/pcm/pcm_output.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/pages/app_bindings.h"
#include "wizard/qt/dbus_inhibitor.h"
#include "wizard/qt/main_dlg_window.h"
#include "wizard/qt/message_boxes.h"
#include "wizard/qt/playlist_page_widget.h"
#include "wizard/qt/qt_text.h"
#include "wizard/qt/ui_poster.h"
#include "wizard/qt/write_options_page_widget.h"
#include "wizard/qt/write_status_page_widget.h"
#include "wizard/ui_text.h"

namespace tesmond::qt {
namespace {

pages::BoxIcon BoxIconOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return pages::BoxIcon::kInformation;
    case MessageIcon::kExclamation:
      return pages::BoxIcon::kExclamation;
    case MessageIcon::kNone:
    case MessageIcon::kQuestion:
      break;
  }
  return pages::BoxIcon::kNone;
}

// The box comes once its delay has passed on the injectable clock; while
// work runs on a worker, the window thread looks at the clock this often.
constexpr int kDueCheckMs = 20;

class QtPleaseWait final : public IPleaseWait {
 public:
  QtPleaseWait(std::string text, uint32_t delayMs, bool cancellable)
      : text_(std::move(text)), cancellable_(cancellable), showAtMs_(platform::NowMs() + delayMs) {}
  ~QtPleaseWait() override { delete box_; }

  bool IsCancelled() override {
    ShowWhenDue();
    QApplication::processEvents();
    return cancelled_;
  }

  void RunOnWorker(const std::function<void()>& work) override {
    QEventLoop loop;
    QTimer due;
    QObject::connect(&due, &QTimer::timeout, &loop, [this] { ShowWhenDue(); });
    due.start(kDueCheckMs);
    // The worker touches no widget: its end reaches the loop as a queued
    // call. User input stays queued meanwhile, as it did while the window
    // thread itself was busy, so no page or menu starts work under this one.
    std::thread worker([&loop, &work] {
      work();
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Normally at once; when the application quits meanwhile, the loop ends
    // early and the work is still waited for, as it uses the caller's objects.
    worker.join();
  }

 private:
  void ShowWhenDue() {
    if (box_ || cancelled_ || platform::NowMs() < showAtMs_)
      return;
    box_ = new PleaseWaitBox(
        nullptr, text_, UiText("Global.CancelButton.", "&Cancel"),
        cancellable_ ? std::function<void()>([this] { cancelled_ = true; }) : nullptr);
    box_->show();
  }

  std::string text_;
  bool cancellable_;
  uint64_t showAtMs_;
  QPointer<PleaseWaitBox> box_;
  bool cancelled_ = false;
};

}  // namespace

void EnsureApplication() {
  if (QCoreApplication::instance())
    return;
  static int argc = 1;
  static char name[] = "tesmond";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
}

int QtFrameRunner::RunFrame(CTesmondApp& app, const FrameStart& start) {
  EnsureApplication();
  const std::string appName = app.GetAppName();
  // The caption of the boxes. Named as the application, not as its display
  // name: the window system would add a display name to every window title,
  // which already begins with the application name.
  QApplication::setApplicationName(Q(appName));

  pages::AppWizardState state(app);
  pages::AppWizardSettings settings(app.Settings());
  pages::SinkWriteControl control(app.GetEventSink());
  DBusSleepInhibitor inhibitor(Q(appName));
  // Notices of the preview come here; it outlives the playlist page.
  QObject previewContext;

  PlaylistPageServices services;
  services.playlist = app.GetPlaylist();
  services.registry = app.GetPluginRegistry();
  services.settings = &app.Settings();
  services.appName = appName;
  services.addFile = [&app](const std::string& path, std::string* why) {
    return app.AddFile(path, why);
  };
  services.openOutput = platform::OpenPcmOutput;
  services.post = MakeUiPoster(&previewContext);
  CPlaylistDlg playlistPage(std::move(services));

  MainDlgServices frameServices;
  frameServices.showHelp = [&app](const std::string& topic) { app.ShowHelp(topic); };
  frameServices.sendReport = [&app] { app.SendReport(false, std::string()); };
  frameServices.aboutText = [&app] { return app.GetAboutText(); };
  frameServices.inhibitor = &inhibitor;
  auto window = std::make_unique<MainDlgWindow>(std::move(frameServices), appName);
  QIcon icon;
  for (const std::string& file : {start.smallIcon, start.largeIcon})
    if (!file.empty())
      icon.addFile(Q(file));
  if (!icon.isNull())
    window->setWindowIcon(icon);

  window->AddPage(new PlaylistPageWidget(playlistPage), &playlistPage);
  auto* options = new WriteOptionsPageWidget(state, settings);
  window->AddPage(options, options);
  auto* status = new WriteStatusPageWidget(state, settings, control);
  window->AddPage(status, status);
  window->Start();
  window->FitToScreen();
  const int result = window->exec();
  // The pages end their threads with their windows, before the state they
  // use goes.
  window.reset();
  return result;
}

void QtUserDialogs::ShowMessage(const std::string& caption, const std::string& text,
                                MessageIcon icon) {
  EnsureApplication();
  ShowMessageBox(QApplication::activeWindow(), caption, BoxIconOf(icon), text);
}

bool QtUserDialogs::AskYesNo(const std::string& caption, const std::string& text,
                             bool noIsDefault) {
  EnsureApplication();
  return AskYesNoBox(QApplication::activeWindow(), caption, text, noIsDefault);
}

std::unique_ptr<IPleaseWait> QtUserDialogs::OpenPleaseWait(const std::string& text,
                                                           uint32_t delayMs, bool cancellable) {
  EnsureApplication();
  return std::make_unique<QtPleaseWait>(text, delayMs, cancellable);
}

}  // namespace tesmond::qt
