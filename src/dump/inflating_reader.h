#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/stream.h"

struct z_stream_s;

namespace idscout {

// Inflates a raw deflate stream (no zlib or gzip framing) that starts at an
// offset of a file, forward only: the file is read in pieces of a fixed size
// as the inflated bytes are asked for, and nothing is kept but that piece and
// zlib's own window, whatever the stream's length. The file is not owned and
// must outlive the reader. A reader made for stored bytes passes the file's
// bytes from the offset to its end through unchanged, so that a token stream
// kept uncompressed (inside a record) is read the same way.
// How the bytes from the offset to the file's end are kept.
enum class token_storage {
  deflated,  // a raw deflate stream, as a dump's own
  stored,    // as they are, as a token stream kept inside a record
};

class inflating_reader {
 public:
  // Bytes of the file read at a time.
  static constexpr size_t kInputPiece = 64 * 1024;

  inflating_reader(stream& file, int64_t offset, token_storage storage = token_storage::deflated);
  ~inflating_reader();
  inflating_reader(const inflating_reader&) = delete;
  inflating_reader& operator=(const inflating_reader&) = delete;

  // Inflates up to `count` bytes into `destination` and returns how many were
  // produced: fewer only when the deflate stream's final block has ended, 0
  // after it. Raises a dump_defect (at the inflated offset reached) when the
  // bytes are not deflate or the file ends before the final block, and
  // `fault` when the file cannot be read.
  size_t read(uint8_t* destination, size_t count);

  bool finished() const { return finished_; }
  // Bytes of the file read so far, and bytes inflated so far.
  uint64_t bytes_read() const { return bytes_read_; }
  uint64_t inflated() const { return inflated_; }

 private:
  stream& file_;
  int64_t next_offset_;  // of the file's next piece
  std::vector<uint8_t> input_;
  std::unique_ptr<z_stream_s> z_;
  token_storage storage_;
  bool finished_ = false;
  uint64_t bytes_read_ = 0;
  uint64_t inflated_ = 0;
};

}  // namespace idscout
