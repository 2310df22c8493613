// rivolet-autopilot: a developer's program that runs the launcher's real
// windows in this process, with the wizard library bound as the launcher binds
// it, and clicks through them by object name as a person would
// (rivolet_autopilot.h). Every page and box is grabbed to a PNG.
//
//   rivolet-autopilot SHOTS_DIR [--data-cd] -p "<playlist file>"
//
// --data-cd chooses the MP3 data CD instead, which only starts the data CD
// program. It binds libtesmond.so from its own folder, so it lies beside the
// launcher in the build's bin folder. Exit status 0 only when the wizard reported a recorded CD
// (with --data-cd, when the launcher ended without an error).
#include <QApplication>
#include <QDir>
#include <cstdio>
#include <string>
#include <vector>

#include "launcher/rivolet_app.h"
#include "launcher/ui/qt_launcher_ui.h"
#include "platform/dynamic_library.h"
#include "tools/rivolet_autopilot.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: rivolet-autopilot SHOTS_DIR [--data-cd] -p \"<playlist file>\"\n");
    return 2;
  }
  const QString shotsDir = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(shotsDir);
  const bool dataCd = argc > 2 && std::string(argv[2]) == "--data-cd";
  const std::vector<std::string> arguments(argv + (dataCd ? 3 : 2), argv + argc);

  rivolet::ui::QtLauncherUi ui(platform::ProgramDirectory() + "/" + rivolet::kLauncherIconFile);
  rivolet::LauncherServices services;
  services.ui = &ui;
  rivolet::CRivoletApp app(services);
  rivolet_autopilot::Autopilot pilot(shotsDir, dataCd);
  const int launcherResult = app.InitInstance(arguments);

  std::printf("launcher ended with %d\n", launcherResult);
  for (const QString& shot : pilot.shots())
    std::printf("picture: %s\n", shot.toUtf8().constData());
  if (dataCd)
    return launcherResult;
  return launcherResult == 0 && pilot.recorded() ? 0 : 1;
}
