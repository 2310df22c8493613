#include "platform/aspi_sg/sg_system.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace aspi_sg {

SgSystem RealSgSystem() {
  SgSystem system;
  system.open = [](const std::string& path, int flags) { return ::open(path.c_str(), flags); };
  system.close = [](int fd) { return ::close(fd); };
  system.ioctl = [](int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
  };
  return system;
}

}  // namespace aspi_sg
