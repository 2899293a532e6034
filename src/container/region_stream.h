#pragma once

#include <cstdint>

#include "platform/stream.h"

namespace idscout {

// A read-only view of another stream from `offset` to its end, so that a
// container lying inside a larger file can be read with addresses counted from
// its own start. The base stream is not owned and must outlive the view; every
// write raises `fault`.
class region_stream : public stream {
 public:
  region_stream(stream& base, int64_t offset);

  int64_t size() const override;
  void set_size(int64_t new_size) override;
  size_t read_at(int64_t offset, void* destination, size_t count) override;
  void read_together(std::span<read_request> reads) override;

 protected:
  void write_at(int64_t offset, const void* source, size_t count) override;

 private:
  stream& base_;
  int64_t offset_;
};

}  // namespace idscout
