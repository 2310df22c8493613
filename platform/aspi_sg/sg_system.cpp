/*
 * Binds each SgSystem call straight to its POSIX function and leaves the sysfs and device roots at
 * their defaults. Nothing is tried again here, so EINTR, like any other errno, reaches the caller.
 */
#include "platform/aspi_sg/sg_system.h"

#include <fcntl.h>
#include <poll.h>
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
  system.write = [](int fd, const void* data, size_t size) { return ::write(fd, data, size); };
  system.poll = [](int fd, int timeoutMs) {
    pollfd watched{fd, POLLIN, 0};
    const int ready = ::poll(&watched, 1, timeoutMs);
    // A hang-up shows as POLLHUP, which poll reports though POLLIN alone was asked for.
    return ready > 0 ? static_cast<int>(watched.revents) : ready;
  };
  system.read = [](int fd, void* data, size_t size) { return ::read(fd, data, size); };
  return system;
}

}  // namespace aspi_sg
