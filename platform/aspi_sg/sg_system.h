// What the SG_IO layer asks of the system, in one place so that tests can
// present units (a sysfs tree in a folder, an ioctl that answers like a
// drive) without a device. Each call returns -1 with errno set on failure.
#pragma once

#include <functional>
#include <string>

namespace aspi_sg {

struct SgSystem {
  std::function<int(const std::string& path, int flags)> open;
  std::function<int(int fd)> close;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  std::string sysfsRoot = "/sys";
  std::string deviceRoot = "/dev";
};

SgSystem RealSgSystem();

}  // namespace aspi_sg
