// Writing to a descriptor of the C runtime on Windows.
#include <io.h>

#include <cerrno>
#include <climits>

#include "platform/descriptor_output.h"

namespace idscout {

namespace detail {

int write_descriptor(int descriptor, const char* bytes, size_t count) {
  while (count != 0) {
    const unsigned chunk = count > INT_MAX ? INT_MAX : static_cast<unsigned>(count);
    const int written = ::_write(descriptor, bytes, chunk);
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes += written;
    count -= static_cast<size_t>(written);
  }
  return 0;
}

int descriptor_writable(int descriptor) { return ::_get_osfhandle(descriptor) == -1 ? EBADF : 0; }

}  // namespace detail

void guard_standard_descriptors() {}

}  // namespace idscout
