// Starting the data CD program and opening pages and files, for the
// launcher; tests put a recording shell in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rivolet {

class ILauncherShell {
 public:
  virtual ~ILauncherShell() = default;
  // Starts `program` with `arguments` in the current folder and does not
  // wait for it.
  virtual bool StartProgram(const std::string& program,
                            const std::vector<std::string>& arguments) = 0;
  // An http or https address in the desktop's browser; others are refused.
  virtual bool OpenUrl(std::string_view url) = 0;
  // An existing file in the desktop's program for it.
  virtual bool OpenFile(const std::string& path) = 0;
};

// posix_spawn with an argument vector, and xdg-open.
class DesktopLauncherShell final : public ILauncherShell {
 public:
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) override;
  bool OpenUrl(std::string_view url) override;
  bool OpenFile(const std::string& path) override;
};

}  // namespace rivolet
