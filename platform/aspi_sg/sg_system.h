// What the SG_IO layer asks of the system, in one place so that tests can
// present units (a sysfs tree in a folder, a node that answers like a drive)
// without a device. Each call returns -1 with errno set on failure.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace aspi_sg {

struct SgSystem {
  std::function<int(const std::string& path, int flags)> open;
  std::function<int(int fd)> close;
  std::function<int(int fd, unsigned long request, void* argument)> ioctl;
  // The sg v3 interface, with which the layer bounds its own wait: write()
  // hands the kernel an sg_io_hdr, poll() waits at most timeoutMs for its
  // answer (the revents of POLLIN on the node, above 0 when it has something
  // to say, such as an answer to read or a hang-up; 0 when the time ran out)
  // and read() takes the answer into an sg_io_hdr.
  std::function<ssize_t(int fd, const void* data, size_t size)> write;
  std::function<int(int fd, int timeoutMs)> poll;
  std::function<ssize_t(int fd, void* data, size_t size)> read;
  std::string sysfsRoot = "/sys";
  std::string deviceRoot = "/dev";
};

SgSystem RealSgSystem();

}  // namespace aspi_sg
