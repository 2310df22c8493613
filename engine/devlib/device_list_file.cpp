#include "engine/devlib/device_list_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace devlib {

void WriteDeviceListFileAt(int folderFd, std::string_view line) {
  std::string text(line);
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      c = '?';
    }
  }
  text += '\n';
  const int fd = openat(folderFd, kDeviceListFileName,
                        O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void WriteDeviceListFile(std::string_view line) {
  WriteDeviceListFileAt(AT_FDCWD, line);
}

}  // namespace devlib
