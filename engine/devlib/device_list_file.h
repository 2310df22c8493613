#pragma once

// "devicelist_cdr.txt": one line naming the last unit the device library
// identified, rewritten at every identification. It lives in the user's
// state folder: the folder a program is started from is not its to fill.

#include <string_view>

namespace devlib {

inline constexpr char kDeviceListFileName[] = "devicelist_cdr.txt";

// Replaces the file in the folder `folderFd` with `line` and a line feed;
// false when it cannot be opened. A link in the file's place is never
// followed: the write is then skipped, as when the file cannot be opened.
// Control bytes from a drive's text are written as '?', so the file keeps
// its one line.
bool WriteDeviceListFileAt(int folderFd, std::string_view line);
// The same in the user's state folder, made for the user alone when missing.
// A folder that cannot be made or opened costs only the file (a trace line
// says why), never the identification.
void WriteDeviceListFile(std::string_view line);

}  // namespace devlib
