/*
 * Keeps counts of files and bytes and paints them as one status line, rewritten in place after a
 * carriage return. The width of what is on screen links draw to finish, which blanks that many
 * columns. After finish, draw does nothing.
 */
#include "scan/progress_line.h"

#include <algorithm>
#include <cstdio>

namespace idscout::scan {

namespace {

constexpr std::chrono::milliseconds kRedrawInterval{100};

std::string megabytes(uint64_t bytes) {
  // Units of 1024 * 1024 bytes: 1572864 gives "1.5".
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
  return text;
}

}  // namespace

std::string progress_text(uint64_t files_done, uint64_t files_found, uint64_t bytes_done, uint64_t bytes_found,
                          std::chrono::seconds elapsed) {
  // Minutes are not folded into hours: 75 seconds show as 1:15, 3605 as 60:05.
  char seconds[8];
  std::snprintf(seconds, sizeof seconds, "%02d", static_cast<int>(elapsed.count() % 60));
  return std::to_string(files_done) + "/" + std::to_string(files_found) + " files, " + megabytes(bytes_done) + "/" +
         megabytes(bytes_found) + " MB, " + std::to_string(elapsed.count() / 60) + ":" + seconds;
}

progress_line::progress_line(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}

progress_line::~progress_line() { finish(); }

void progress_line::found(uint64_t bytes) {
  ++files_found_;
  bytes_found_ += bytes;
}

void progress_line::done(uint64_t bytes) {
  ++files_done_;
  bytes_done_ += bytes;
}

void progress_line::draw() {
  if (!enabled_ || files_found_ < 2) return;
  auto now = std::chrono::steady_clock::now();
  // Width 0 means nothing is shown yet, so the first line need not wait.
  if (shown_width_ != 0 && now - drawn_at_ < kRedrawInterval) return;
  drawn_at_ = now;
  std::string text = progress_text(files_done_, files_found_, bytes_done_, bytes_found_,
                                   std::chrono::duration_cast<std::chrono::seconds>(now - start_));
  // The text is ASCII: its length is its width. Blanks cover a longer line drawn before.
  std::string line = "\r" + text;
  if (text.size() < shown_width_) line.append(shown_width_ - text.size(), ' ');
  // Keeps the widest line, not the last: after 40 characters, then 35 padded to 40, finish must
  // still blank 40.
  shown_width_ = std::max(shown_width_, text.size());
  out_ << line << std::flush;
}

void progress_line::finish() {
  if (shown_width_ != 0) out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  // Makes a second call, such as the destructor's, write nothing.
  shown_width_ = 0;
  enabled_ = false;
}

}  // namespace idscout::scan
