#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/stream.h"

namespace idscout {

// A read-only view of another stream that serves small reads from a window of
// bytes read ahead, so that walking many small block headers of a file costs
// few system calls. The window adapts to the reads it serves: reads that go on
// where the window ends double it, up to `max_window`; a read that jumps
// elsewhere gets a window half as long again as the bytes served from the last
// one (rounded up to a power of two), at least `min_window`, so headers that
// lie between long contents are read without the contents. The base stream is not owned, must outlive the
// view and must not change while it is read through it; every write raises
// `fault`.
class read_ahead_stream : public stream {
 public:
  explicit read_ahead_stream(stream& base, size_t max_window = 64 * 1024, size_t min_window = 256);

  int64_t size() const override { return size_; }
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  // The number of bytes to read ahead for a read at `offset` that misses the window.
  size_t next_window(int64_t offset) const;

  stream& base_;
  int64_t size_;
  std::vector<uint8_t> window_;  // max_window bytes; the first window_length_ hold data
  size_t min_window_;
  size_t window_size_;           // the length asked for when the window was last loaded
  int64_t window_start_ = 0;
  size_t window_length_ = 0;
  size_t window_used_ = 0;       // bytes served from the window since it was loaded
};

// `data` itself when it is held in memory, else a read-ahead view of it kept in `holder`.
stream& read_ahead_view(stream& data, std::unique_ptr<stream>& holder);

}  // namespace idscout
