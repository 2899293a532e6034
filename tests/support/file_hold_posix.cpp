// The hold is the exclusive advisory lock that writers of this program take.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <stdexcept>

#include "support/file_hold.h"

namespace idscout::testing {

file_hold::file_hold(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + path.string());
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot lock " + path.string());
  }
  handle_ = fd;
}

file_hold::~file_hold() { ::close(static_cast<int>(handle_)); }

}  // namespace idscout::testing
