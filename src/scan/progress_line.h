#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace idscout::scan {

// The progress line of a run: files done and found, their bytes and the time
// elapsed, drawn in place on a terminal and erased at the end. Drawn only when
// enabled and once more than one file is found.
class progress_line {
 public:
  // `out` is not owned and must outlive the line.
  progress_line(std::ostream& out, bool enabled);
  // Erases the line when it is still shown.
  ~progress_line();

  // Counts a file found, of `bytes` bytes.
  void found(uint64_t bytes);
  // Counts a file done, of `bytes` bytes.
  void done(uint64_t bytes);
  // Redraws the line when a tenth of a second has passed since it was last drawn.
  void draw();
  // Erases the line; nothing is drawn afterwards.
  void finish();

 private:
  std::ostream& out_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_at_{};
  uint64_t files_found_ = 0;
  uint64_t files_done_ = 0;
  uint64_t bytes_found_ = 0;
  uint64_t bytes_done_ = 0;
  size_t shown_width_ = 0;  // characters of the line on screen, 0 when none
};

// The progress line's text: "done/found files, done/found MB, m:ss".
std::string progress_text(uint64_t files_done, uint64_t files_found, uint64_t bytes_done, uint64_t bytes_found,
                          std::chrono::seconds elapsed);

// True when the process's standard error is a terminal (a console on Windows).
bool standard_error_is_terminal();

}  // namespace idscout::scan
