// The user's own folders: the settings folder holds what the user chose; the
// state folder what the program learns while it runs and keeps for the next
// run. Files shipped beside the program belong to the installation and are
// never written.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// $<override> when set, else $<xdgVariable>/velmoria (only an absolute one
// counts), else ~/<underHome>/velmoria, as they are at the call.
std::string UserFolder(const char* override, const char* xdgVariable, std::string_view underHome);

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
