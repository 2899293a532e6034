// Whether standard error is a terminal, on POSIX systems.
#include <unistd.h>

#include "scan/progress_line.h"

namespace idscout::scan {

bool standard_error_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

}  // namespace idscout::scan
