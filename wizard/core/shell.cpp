/*
 * Hands addresses and files to the platform's opener, with addresses first passing the
 * IsWebAddress check, which the problem report also uses for its target.
 */
#include "wizard/core/shell.h"

#include "platform/spawn.h"

namespace tesmond {

bool DesktopShell::OpenUrl(std::string_view url, std::string* error) {
  if (!IsWebAddress(url)) {
    *error = "only http and https addresses are opened";
    return false;
  }
  return platform::OpenUrl(url, error);
}

bool DesktopShell::OpenFile(const std::string& path, std::string* error) {
  return platform::OpenFile(path, error);
}

bool IsWebAddress(std::string_view url) {
  std::string_view rest;
  for (std::string_view scheme : {"http://", "https://"}) {
    if (url.size() > scheme.size()) {
      bool same = true;
      for (size_t i = 0; i < scheme.size(); ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
          c = static_cast<char>(c - 'A' + 'a');
        same = same && c == scheme[i];
      }
      if (same)
        rest = url.substr(scheme.size());
    }
  }
  if (rest.empty() || rest.front() == '/')
    return false;
  for (char c : url) {
    // Unsigned, so that UTF-8 bytes from 0x80 up don't count as control bytes.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\')
      return false;
  }
  return true;
}

}  // namespace tesmond
