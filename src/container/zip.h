#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/stream.h"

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

// Encodes `input` as one raw deflate stream ending with a final block and
// appends it to `output`.
void deflate_raw(std::span<const uint8_t> input, std::vector<uint8_t>& output);

// Decodes the deflate stream that begins at `source`'s position and writes the
// result at `destination`'s position, as inflate_raw does. Memory streams are
// worked on in place, without copying their whole buffers. Returns the CRC-32
// of the decoded bytes. Raises `fault` as inflate_raw does, or on a stream error.
uint32_t InflateStream(stream& source, stream& destination);

// Encodes everything from `source`'s position to its end as one raw deflate
// stream and writes it at `destination`'s position. Raises `fault` only when a
// stream cannot be read or written.
void DeflateStream(stream& source, stream& destination);

}  // namespace idscout
