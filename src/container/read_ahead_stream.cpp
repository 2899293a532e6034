/*
 * Answers small reads by copying from a buffered stretch of the base stream, reloading it at the
 * requested offset on a miss. The place and length of the last window and the bytes served from it
 * decide how much next_window asks for on the following load.
 */
#include "container/read_ahead_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "platform/fault.h"

namespace idscout {

read_ahead_stream::read_ahead_stream(stream& base, size_t max_window, size_t min_window)
    : base_(base),
      size_(base.size()),
      window_(max_window),
      min_window_(std::min(min_window, max_window)),
      window_size_(max_window) {}

void read_ahead_stream::set_size(int64_t) { throw fault(u"Поток открыт только для чтения"); }

void read_ahead_stream::write_at(int64_t, const void*, size_t) { throw fault(u"Поток открыт только для чтения"); }

size_t read_ahead_stream::read_at(int64_t offset, void* destination, size_t count) {
  if (offset < 0 || offset >= size_ || count == 0) return 0;
  // Reads over half the buffer (32768 bytes by default) bypass the window and leave it as it was,
  // so below this line count fits the buffer.
  if (count > window_.size() / 2) return base_.read_at(offset, destination, count);
  const bool inside = offset >= window_start_ && offset - window_start_ + static_cast<int64_t>(count) <=
                                                     static_cast<int64_t>(window_length_);
  if (!inside) {
    // next_window judges by the old window, so it has to run before the fields below change.
    window_size_ = std::max(next_window(offset), count);
    window_length_ = base_.read_at(offset, window_.data(), window_size_);
    window_start_ = offset;
    window_used_ = 0;
  }
  size_t from = static_cast<size_t>(offset - window_start_);
  size_t got = std::min(count, window_length_ - std::min(from, window_length_));
  std::memcpy(destination, window_.data() + from, got);
  window_used_ += got;
  return got;
}

size_t read_ahead_stream::next_window(int64_t offset) const {
  const int64_t window_end = window_start_ + static_cast<int64_t>(window_length_);
  if (window_length_ == 0 || (offset >= window_start_ && offset <= window_end)) {
    return std::min(window_.size(), window_size_ * 2);  // the first read, or reading on
  }
  // 300 bytes served give 450, rounded up to 512; none served gives 1, raised to min_window_.
  return std::clamp(std::bit_ceil(window_used_ + window_used_ / 2), min_window_, window_.size());
}

stream& read_ahead_view(stream& data, std::unique_ptr<stream>& holder) {
  if (dynamic_cast<memory_stream*>(&data) != nullptr) return data;
  holder = std::make_unique<read_ahead_stream>(data);
  return *holder;
}

}  // namespace idscout
