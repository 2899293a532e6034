#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace idscout::scan {

// What an item of a run counts as on the progress line: a file (with its
// bytes) or an infobase on a server.
enum class progress_unit { file, infobase };

// The counts the progress line shows.
struct progress_counts {
  uint64_t files_done = 0;
  uint64_t files_found = 0;
  uint64_t bytes_done = 0;
  uint64_t bytes_found = 0;
  uint64_t infobases_done = 0;
  uint64_t infobases_found = 0;
};

// Whether a run's progress line is drawn at all.
enum class progress_display { hidden, shown };

// The progress line of a run: files done and found with their bytes,
// infobases done and found, and the time elapsed, drawn in place on a
// terminal at most ten times a second and erased at the end. Drawn only when
// shown and once more than one item is found.
class progress_line {
 public:
  // `out` is not owned and must outlive the line.
  progress_line(std::ostream& out, progress_display display);
  // Erases the line when it is still shown.
  ~progress_line();

  // Counts an item found, of `bytes` bytes when it is a file.
  void found(progress_unit unit, uint64_t bytes);
  // Counts an item done, of `bytes` bytes when it is a file.
  void done(progress_unit unit, uint64_t bytes);
  // Redraws the line when a tenth of a second has passed since it was last drawn.
  void draw();
  // Erases the line while it is shown, so that what is written next to the
  // same terminal starts a line of its own; the next draw() brings it back.
  void clear();
  // Erases the line; nothing is drawn afterwards.
  void finish();

 private:
  std::ostream& out_;
  bool enabled_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point drawn_at_{};
  progress_counts counts_;
  size_t shown_width_ = 0;  // characters of the line on screen, 0 when none
};

// The progress line's text: "done/found files, done/found MB, m:ss" for
// files, "done/found infobases, m:ss" for server infobases, both parts for a
// run that has both.
std::string progress_text(const progress_counts& counts, std::chrono::seconds elapsed);

// True when the process's standard error is a terminal (a console on Windows).
bool standard_error_is_terminal();

// True when standard output and standard error are the same terminal (both
// consoles on Windows), where a record would land on the progress line.
bool standard_streams_share_terminal();

}  // namespace idscout::scan
