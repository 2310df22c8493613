// Opening pages and files in the desktop's programs. The wizard opens only
// http and https addresses and files it names itself (the problem report,
// the help file), always through xdg-open with an argument vector; tests
// put a recording shell in its place.
#pragma once

#include <string>
#include <string_view>

namespace tesmond {

class IShell {
 public:
  virtual ~IShell() = default;
  // An http or https address; anything else is refused. False with `error`.
  virtual bool OpenUrl(std::string_view url, std::string* error) = 0;
  // An existing file. False with `error`.
  virtual bool OpenFile(const std::string& path, std::string* error) = 0;
};

// The desktop's own, through xdg-open.
class DesktopShell final : public IShell {
 public:
  bool OpenUrl(std::string_view url, std::string* error) override;
  bool OpenFile(const std::string& path, std::string* error) override;
};

// An address that may be opened: http or https, a host, and no blank,
// control byte or quote that could break out of the address.
bool IsWebAddress(std::string_view url);

}  // namespace tesmond
