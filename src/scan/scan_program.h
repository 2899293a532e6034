#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace idscout::scan {

// Exit codes of idscout-scan.
constexpr int kScanExitSuccess = 0;
constexpr int kScanExitReported = 1;
constexpr int kScanExitCommandLine = 2;
constexpr int kScanExitOutput = 3;  // the output could not be written

// Where a run writes: records to `out`, the progress line (when `err_is_terminal`)
// and command-line errors to `err`. With `same_terminal` (both are one
// terminal) the progress line is erased before each record. The streams are
// not owned.
struct scan_streams {
  std::ostream& out;
  std::ostream& err;
  bool err_is_terminal = false;
  bool same_terminal = false;
};

// Runs idscout-scan on `arguments` (the program's name first) and returns the
// exit code: 0 when every record is identified or skipped with no warning or
// error, 1 otherwise, 2 for a wrong command line or an earlier run of --compare that cannot be
// read (then nothing is scanned). A write to `out` that fails
// ends the run at once: the jobs not begun are dropped, `err` gets one report
// (kOutputFailureText with the reason) and the code is 3.
int run_scan(const std::vector<std::u16string>& arguments, const scan_streams& streams);

}  // namespace idscout::scan
