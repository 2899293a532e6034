// Writing to a descriptor on POSIX systems.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/descriptor_output.h"

namespace idscout {

namespace detail {

int write_descriptor(int descriptor, const char* bytes, size_t count) {
  while (count != 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

int descriptor_writable(int descriptor) {
  const int flags = ::fcntl(descriptor, F_GETFL);
  if (flags < 0) return errno;
  return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

}  // namespace detail

void guard_standard_descriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (::fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    // open() takes the lowest free number: this one.
    const int opened = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (opened >= 0 && opened != descriptor) ::close(opened);
  }
}

}  // namespace idscout
