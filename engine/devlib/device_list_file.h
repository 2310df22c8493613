#pragma once

// "devicelist_cdr.txt": one line naming the last unit the device library
// identified, rewritten at every identification.

#include <string_view>

namespace devlib {

inline constexpr char kDeviceListFileName[] = "devicelist_cdr.txt";

// Replaces the file in the folder `folderFd` (AT_FDCWD: the current folder)
// with `line` and a line feed. A link in the file's place is never followed:
// the write is then skipped, as when the file cannot be opened. Control bytes
// from a drive's text are written as '?', so the file keeps its one line.
void WriteDeviceListFileAt(int folderFd, std::string_view line);
void WriteDeviceListFile(std::string_view line);

}  // namespace devlib
