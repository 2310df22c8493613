/*
 * Passes each launch request to the platform layer and reduces the outcome to a bool; the
 * platform's error text is dropped here, so callers word their own messages.
 */
#include "launcher/launcher_shell.h"

#include "platform/spawn.h"

namespace rivolet {

bool DesktopLauncherShell::StartProgram(const std::string& program,
                                        const std::vector<std::string>& arguments) {
  platform::SpawnOptions options;
  // The data CD program outlives the launcher, which ends right after.
  options.detached = true;
  std::string error;
  // Zero and negative results both count as not started.
  return platform::StartProgram(program, arguments, options, &error) > 0;
}

bool DesktopLauncherShell::OpenUrl(std::string_view url) {
  std::string error;
  return platform::OpenUrl(url, &error);
}

bool DesktopLauncherShell::OpenFile(const std::string& path) {
  std::string error;
  return platform::OpenFile(path, &error);
}

}  // namespace rivolet
