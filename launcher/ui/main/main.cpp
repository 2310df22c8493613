// rivolet: the launcher the host media player starts with
//   rivolet -p "<playlist file>"
#include <QApplication>
#include <string>
#include <vector>

#include "launcher/rivolet_app.h"
#include "launcher/ui/qt_launcher_ui.h"
#include "platform/dynamic_library.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  rivolet::ui::QtLauncherUi ui(platform::ProgramDirectory() + "/" + rivolet::kLauncherIconFile);
  rivolet::LauncherServices services;
  services.ui = &ui;
  rivolet::CRivoletApp app(services);
  return app.InitInstance(arguments);
}
