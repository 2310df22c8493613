// The user's state folder: what the program learns while it runs and keeps
// for the next run (as opposed to settings the user chose, and to the files
// shipped beside the program, which belong to the installation and are never
// written).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $VELMORIA_STATE_DIR, else $XDG_STATE_HOME/velmoria, else
// ~/.local/state/velmoria, as it is at the call.
std::string StateDirectory();

// "<StateDirectory()>/<name>".
std::string StateFilePath(std::string_view name);

// The folder `path` made, with any missing parents, for the user alone
// (0700); folders that exist keep their modes. False, with the reason in
// `error`, when it cannot be made or is not a folder.
bool MakePrivateFolders(const std::string& path, std::string* error);

}  // namespace platform
