// Whether standard error is a console, on Windows.
#include <io.h>

#include <cstdio>

#include "scan/progress_line.h"

namespace idscout::scan {

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

}  // namespace idscout::scan
