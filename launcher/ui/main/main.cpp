// rivolet: the launcher the host media player starts with
//   rivolet -p "<playlist file>"
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/command_line.h"
#include "launcher/rivolet_app.h"
#include "launcher/ui/qt_launcher_ui.h"
#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (rivolet::AsksForUsage(arguments)) {
    std::fputs(std::string(rivolet::kUsage).c_str(), stdout);
    return 0;
  }
  // Without a screen the toolkit would abort with advice to reinstall.
  if (!rivolet::HasDisplay(arguments, [](const char* name) { return std::getenv(name); })) {
    std::fprintf(stderr, "%s\n", rivolet::NoDisplayLine().c_str());
    return rivolet::kExitNoDisplay;
  }
  QApplication application(argc, argv);
  rivolet::ui::QtLauncherUi ui(platform::ProgramDirectory() + "/" + rivolet::kLauncherIconFile);
  rivolet::LauncherServices services;
  services.ui = &ui;
  rivolet::CRivoletApp app(services);
  return app.InitInstance(arguments);
}
