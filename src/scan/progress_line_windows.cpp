// Whether standard error is a console, and standard output too, on Windows.
#include <io.h>

#include <cstdio>

#include "scan/progress_line.h"

namespace idscout::scan {

bool standard_error_is_terminal() { return _isatty(_fileno(stderr)) != 0; }

bool standard_streams_share_terminal() { return _isatty(_fileno(stdout)) != 0 && standard_error_is_terminal(); }

}  // namespace idscout::scan
