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

std::string progress_text(const progress_counts& counts, std::chrono::seconds elapsed) {
  std::string text;
  if (counts.files_found != 0) {
    text = std::to_string(counts.files_done) + "/" + std::to_string(counts.files_found) + " files, " +
           megabytes(counts.bytes_done) + "/" + megabytes(counts.bytes_found) + " MB, ";
  }
  if (counts.infobases_found != 0) {
    text += std::to_string(counts.infobases_done) + "/" + std::to_string(counts.infobases_found) + " infobases, ";
  }
  char seconds[8];
  std::snprintf(seconds, sizeof seconds, "%02d", static_cast<int>(elapsed.count() % 60));
  return text + std::to_string(elapsed.count() / 60) + ":" + seconds;
}

progress_line::progress_line(std::ostream& out, progress_display display)
    : out_(out), enabled_(display == progress_display::shown) {}

progress_line::~progress_line() { finish(); }

void progress_line::found(progress_unit unit, uint64_t bytes) {
  if (unit == progress_unit::infobase) {
    ++counts_.infobases_found;
    return;
  }
  ++counts_.files_found;
  counts_.bytes_found += bytes;
}

void progress_line::done(progress_unit unit, uint64_t bytes) {
  if (unit == progress_unit::infobase) {
    ++counts_.infobases_done;
    return;
  }
  ++counts_.files_done;
  counts_.bytes_done += bytes;
}

void progress_line::draw() {
  if (!enabled_ || counts_.files_found + counts_.infobases_found < 2) return;
  auto now = std::chrono::steady_clock::now();
  if (now - drawn_at_ < kRedrawInterval) return;
  drawn_at_ = now;
  std::string text = progress_text(counts_, std::chrono::duration_cast<std::chrono::seconds>(now - start_));
  // The text is ASCII: its length is its width. Blanks cover a longer line drawn before.
  std::string line = "\r" + text;
  if (text.size() < shown_width_) line.append(shown_width_ - text.size(), ' ');
  shown_width_ = std::max(shown_width_, text.size());
  out_ << line << std::flush;
}

void progress_line::clear() {
  if (shown_width_ != 0) out_ << '\r' << std::string(shown_width_, ' ') << '\r' << std::flush;
  shown_width_ = 0;
}

void progress_line::finish() {
  clear();
  enabled_ = false;
}

}  // namespace idscout::scan
