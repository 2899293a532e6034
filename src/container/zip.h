#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/mapped_memory.h"
#include "platform/memory_budget.h"
#include "platform/stream.h"

struct z_stream_s;

namespace idscout {

// The largest result inflation produces; a deflate stream that decodes to more
// raises `fault`, so a small hostile input cannot exhaust memory.
inline constexpr size_t kMaxInflatedSize = size_t{1} << 30;

// Decodes one raw deflate stream (no zlib or gzip framing) from the start of
// `input`, up to and including its final block; bytes after that block are not
// used. The decoded bytes are appended to `output`. Raises `fault` with a
// Russian description when the input is not valid deflate, ends before the
// final block, or decodes to more than `limit` bytes. Returns how many bytes of
// `input` the deflate stream took.
size_t inflate_raw(std::span<const uint8_t> input, std::vector<uint8_t>& output, size_t limit = kMaxInflatedSize);

// The same, appending to the bytes of `output`, which then holds the memory
// budget's reservation for them (see memory_stream::hold).
size_t inflate_raw(std::span<const uint8_t> input, memory_stream& output, size_t limit = kMaxInflatedSize);

// Inflates one raw deflate stream whose bytes arrive in pieces, so that a
// reader can inflate what it has while the rest is on its way. The result is
// held in memory of the inflater's own until take_result hands it over. Its
// memory is reserved from the budget of the job that made the inflater (see
// memory_budget) a piece at a time, before the piece is taken: the inflater
// waits for its share there, or raises `fault` when the job may not hold it.
class raw_inflater {
 public:
  // `expected_input` (the packed size, when known) sizes the first piece of
  // output; a result over `limit` bytes raises `fault`.
  explicit raw_inflater(size_t expected_input = 0, size_t limit = kMaxInflatedSize);
  ~raw_inflater();
  raw_inflater(const raw_inflater&) = delete;
  raw_inflater& operator=(const raw_inflater&) = delete;

  // Inflates from the start of `input` until it is used up or the final block
  // has ended; returns how many of its bytes the stream took. Raises `fault`
  // when the bytes are not deflate or the result grows past the limit.
  size_t feed(std::span<const uint8_t> input);
  // True once the final block has ended; later input is not taken.
  bool finished() const { return finished_; }
  // Appends the whole result to `output`, giving the inflater's memory back,
  // and returns the budget's reservation for the bytes appended, which the
  // owner of `output` keeps while it holds them. Raises `fault` when the
  // final block has not ended or the result is over the limit.
  [[nodiscard]] memory_reservation take_result(std::vector<uint8_t>& output);

 private:
  std::unique_ptr<z_stream_s> z_;
  size_t expected_input_;
  size_t limit_;
  // The result goes into pieces that are never moved or zero-filled (the first
  // about twice the packed size, the others a fixed size each).
  std::vector<mapped_memory> pieces_;
  size_t produced_ = 0;
  size_t mapped_ = 0;     // bytes of all pieces
  size_t room_left_ = 0;  // in the last piece
  memory_reservation reserved_;  // mapped_, and more while the result is taken
  bool finished_ = false;
};

// Encodes `input` as one raw deflate stream ending with a final block and
// appends it to `output`.
void deflate_raw(std::span<const uint8_t> input, std::vector<uint8_t>& output);

// Decodes the deflate stream that begins at `source`'s position and writes the
// result at `destination`'s position, as inflate_raw does. Memory streams are
// worked on in place, without copying their whole buffers. Returns the CRC-32
// of the decoded bytes. Raises `fault` as inflate_raw does, or on a stream error.
uint32_t inflate_stream(stream& source, stream& destination);

// Encodes everything from `source`'s position to its end as one raw deflate
// stream and writes it at `destination`'s position. Raises `fault` only when a
// stream cannot be read or written.
void deflate_stream(stream& source, stream& destination);

}  // namespace idscout
