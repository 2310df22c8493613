/*
 * Replaces a one-line text file in the user's state folder. WriteDeviceListFile makes and opens
 * the folder, then hands its descriptor to WriteDeviceListFileAt, which masks control bytes,
 * truncates the file and writes the line. The inner function reports failure by its result; the
 * outer one turns any failure into a trace line and returns normally, so its caller has nothing to
 * handle.
 */
#include "engine/devlib/device_list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "engine/devlib/drv_trace.h"
#include "platform/user_folders.h"

namespace devlib {

// Also false when the write stops part way. The old content is gone by then, because the file is
// truncated on opening, so a failure can leave an empty or partial line. The folder descriptor
// stays the caller's to close.
bool WriteDeviceListFileAt(int folderFd, std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative and so pass the test for less
    // than 0x20. The cast keeps bytes from 0x80 up as they are, and only real control bytes and
    // DEL become '?'.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  // Added after the masking loop, which would otherwise turn this line feed into '?' too.
  text += '\n';
  // O_NOFOLLOW makes the open fail when the name is a symbolic link, O_NOCTTY keeps a terminal
  // found there from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of
  // programs started later. The mode 0644 applies only when the file is created, and the umask
  // still narrows it.
  const int fd = openat(folderFd, kDeviceListFileName,
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    return false;
  }
  size_t done = 0;
  bool written = true;
  // write may take fewer bytes than it was offered, so the loop continues from the first byte not
  // yet written. A result of 0 counts as failure as well, which keeps the loop from spinning
  // without progress.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      written = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
  return written;
}

// The order matters: the folder must exist before it can be opened, and the file is then created
// relative to the open descriptor rather than by a second walk along the path. Each early return
// comes before there is a folder descriptor to close.
void WriteDeviceListFile(std::string_view line) {
  const std::string folder = platform::StateDirectory();
  std::string error;
  if (!platform::MakePrivateFolders(folder, &error)) {
    zelk::DrvTraceText("device list: " + error);
    return;
  }
  // O_DIRECTORY makes the open fail when something other than a folder has this name.
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    zelk::DrvTraceText("device list: cannot open " + folder);
    return;
  }
  if (!WriteDeviceListFileAt(folderFd, line)) {
    zelk::DrvTraceText("device list: cannot write " + folder + "/" + kDeviceListFileName);
  }
  close(folderFd);
}

}  // namespace devlib
