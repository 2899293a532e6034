#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace idscout::scan {

// Exit codes of idscout-scan.
constexpr int kScanExitSuccess = 0;
constexpr int kScanExitReported = 1;
constexpr int kScanExitCommandLine = 2;

// Where a run writes: records to `out`, the progress line (when `err_is_terminal`)
// and command-line errors to `err`. The streams are not owned.
struct scan_streams {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
};

// Runs idscout-scan on `arguments` (the program's name first) and returns the
// exit code: 0 when every record is identified or skipped with no warning or
// error, 1 otherwise, 2 for a wrong command line or an earlier run of
// --compare that cannot be read (then nothing is scanned).
int run_scan(const std::vector<std::u16string>& arguments, const scan_streams& streams);

}  // namespace idscout::scan
