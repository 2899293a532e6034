#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/stream.h"

namespace idscout {

// A read-only view of another stream that serves small reads from a window of
// bytes read ahead, so that walking many small block headers of a file costs
// few system calls. The base stream is not owned, must outlive the view and must
// not change while it is read through it; every write raises `fault`.
class read_ahead_stream : public stream {
 public:
  explicit read_ahead_stream(stream& base, size_t window = 64 * 1024);

  int64_t size() const override { return size_; }
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  stream& base_;
  int64_t size_;
  std::vector<uint8_t> window_;
  int64_t window_start_ = 0;
  size_t window_length_ = 0;
};

// `data` itself when it is held in memory, else a read-ahead view of it kept in `holder`.
stream& read_ahead_view(stream& data, std::unique_ptr<stream>& holder);

}  // namespace idscout
