// Whether standard error is a terminal, and the same one as standard output, on POSIX systems.
#include <sys/stat.h>
#include <unistd.h>

#include "scan/progress_line.h"

namespace idscout::scan {

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

bool standard_streams_share_terminal() {
  if (::isatty(STDOUT_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1) return false;
  struct stat out {};
  struct stat err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

}  // namespace idscout::scan
