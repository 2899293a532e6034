#include "container/zip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "platform/fault.h"
#include "platform/mapped_memory.h"

namespace idscout {

namespace {

// zlib counts in 32-bit units; longer spans are fed in pieces of this size.
constexpr size_t kMaxPiece = size_t{1} << 30;
constexpr size_t kFirstOutput = 64 * 1024;
// Inflated output is gathered in pieces of at most this size.
constexpr size_t kPiece = 4 * 1024 * 1024;

[[noreturn]] void fail_size() { throw fault(u"Ошибка распаковки данных: распакованные данные превышают 1 ГиБ"); }

[[noreturn]] void fail_inflate(int code) {
  if (code == Z_MEM_ERROR) throw std::bad_alloc();
  throw fault(u"Ошибка распаковки данных: неверный формат сжатого потока");
}

struct deflate_state {
  z_stream z{};
  deflate_state() {
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
  }
  ~deflate_state() { deflateEnd(&z); }
};

// The rest of `source` from its position: the memory stream's own bytes when it
// is one, otherwise a copy read into `buffer`.
std::span<const uint8_t> remaining_bytes(stream& source, std::vector<uint8_t>& buffer) {
  int64_t start = source.position();
  if (auto* memory = dynamic_cast<memory_stream*>(&source)) {
    const std::vector<uint8_t>& bytes = memory->bytes();
    if (start >= static_cast<int64_t>(bytes.size())) return {};
    return std::span<const uint8_t>(bytes).subspan(static_cast<size_t>(start));
  }
  int64_t count = std::max<int64_t>(0, source.size() - start);
  buffer.resize(static_cast<size_t>(count));
  source.read_exact(buffer.data(), buffer.size());
  return buffer;
}

// Writes the result into `destination` at its position. A memory stream
// positioned at its end receives it in its own buffer, without a copy.
template <class Produce>
void produce_into(stream& destination, Produce produce) {
  auto* memory = dynamic_cast<memory_stream*>(&destination);
  if (memory != nullptr && memory->position() == memory->size()) {
    produce(memory->bytes());
    memory->seek(memory->size());
    return;
  }
  std::vector<uint8_t> result;
  produce(result);
  destination.write(result.data(), result.size());
}

}  // namespace

raw_inflater::raw_inflater(size_t expected_input, size_t limit)
    : z_(std::make_unique<z_stream_s>()), expected_input_(expected_input), limit_(limit) {
  int code = inflateInit2(z_.get(), -MAX_WBITS);
  if (code != Z_OK) fail_inflate(code);
}

raw_inflater::~raw_inflater() { inflateEnd(z_.get()); }

size_t raw_inflater::feed(std::span<const uint8_t> input) {
  if (finished_) return 0;
  z_stream& z = *z_;
  size_t fed = 0;
  z.avail_in = 0;
  for (;;) {
    if (room_left_ == 0) {
      if (produced_ > limit_) fail_size();
      const size_t room = pieces_.empty() ? std::clamp(expected_input_ * 2, kFirstOutput, kPiece) : kPiece;
      reserved_.grow_to(mapped_ + room);
      pieces_.emplace_back(room);
      mapped_ += room;
      room_left_ = room;
    }
    if (z.avail_in == 0 && fed < input.size()) {
      size_t piece = std::min(input.size() - fed, kMaxPiece);
      z.next_in = const_cast<Bytef*>(input.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    const mapped_memory& piece = pieces_.back();
    z.next_out = piece.data() + (piece.size() - room_left_);
    z.avail_out = static_cast<uInt>(room_left_);
    int code = inflate(&z, Z_NO_FLUSH);
    produced_ += room_left_ - z.avail_out;
    room_left_ = z.avail_out;
    if (code == Z_STREAM_END) {
      finished_ = true;
      break;
    }
    if (code == Z_OK) continue;
    if (code == Z_BUF_ERROR && z.avail_out == 0) continue;  // only the output was full
    if (code == Z_BUF_ERROR) break;                          // the input is used up
    fail_inflate(code);
  }
  return fed - z.avail_in;
}

memory_reservation raw_inflater::take_result(std::vector<uint8_t>& output) {
  if (!finished_) throw fault(u"Ошибка распаковки данных: сжатый поток оборван до последнего блока");
  if (produced_ > limit_) fail_size();
  // While a piece is copied, the result and every piece not yet given back
  // are held.
  reserved_.grow_to(mapped_ + std::min(produced_, kPiece));
  // Appended once its length is known, each piece given back to the system as
  // soon as it is copied: a large content is resident about once, never at the
  // two sizes of a growing buffer. Large pieces and a large result take large
  // pages, which cost far less to fault in than as many small ones.
  output.reserve(output.size() + produced_);
  prefer_large_pages(output.data() + output.size(), produced_);
  size_t left = produced_;
  for (mapped_memory& piece : pieces_) {
    const size_t used = std::min(left, piece.size());
    output.insert(output.end(), piece.data(), piece.data() + used);
    left -= used;
    piece = mapped_memory(0);
  }
  pieces_.clear();
  reserved_.shrink_to(produced_);
  produced_ = 0;
  mapped_ = 0;
  room_left_ = 0;
  return std::move(reserved_);
}

size_t inflate_raw(std::span<const uint8_t> input, std::vector<uint8_t>& output, size_t limit) {
  raw_inflater inflater(input.size(), limit);
  const size_t used = inflater.feed(input);
  (void)inflater.take_result(output);
  return used;
}

size_t inflate_raw(std::span<const uint8_t> input, memory_stream& output, size_t limit) {
  raw_inflater inflater(input.size(), limit);
  const size_t used = inflater.feed(input);
  output.hold(inflater.take_result(output.bytes()));
  return used;
}

void deflate_raw(std::span<const uint8_t> input, std::vector<uint8_t>& output) {
  deflate_state state;
  z_stream& z = state.z;
  const size_t base = output.size();
  size_t fed = 0;
  size_t produced = 0;
  output.resize(base + std::max<size_t>(deflateBound(&z, static_cast<uLong>(std::min(input.size(), kMaxPiece))), 64));
  for (;;) {
    if (z.avail_in == 0 && fed < input.size()) {
      size_t piece = std::min(input.size() - fed, kMaxPiece);
      z.next_in = const_cast<Bytef*>(input.data() + fed);
      z.avail_in = static_cast<uInt>(piece);
      fed += piece;
    }
    if (produced == output.size() - base) output.resize(base + produced * 2);
    size_t room = std::min(output.size() - base - produced, kMaxPiece);
    z.next_out = output.data() + base + produced;
    z.avail_out = static_cast<uInt>(room);
    int code = deflate(&z, fed == input.size() ? Z_FINISH : Z_NO_FLUSH);
    produced += room - z.avail_out;
    if (code == Z_STREAM_END) break;
    if (code != Z_OK && code != Z_BUF_ERROR) throw std::bad_alloc();
  }
  output.resize(base + produced);
}

uint32_t inflate_stream(stream& source, stream& destination) {
  const int64_t start = source.position();
  std::vector<uint8_t> buffer;
  std::span<const uint8_t> input = remaining_bytes(source, buffer);
  size_t used = 0;
  uint32_t checksum = 0;
  produce_into(destination, [&](std::vector<uint8_t>& out) {
    size_t start = out.size();
    used = inflate_raw(input, out);
    checksum = static_cast<uint32_t>(crc32_z(0, out.data() + start, out.size() - start));
  });
  source.seek(start + static_cast<int64_t>(used));
  return checksum;
}

void deflate_stream(stream& source, stream& destination) {
  const int64_t start = source.position();
  std::vector<uint8_t> buffer;
  std::span<const uint8_t> input = remaining_bytes(source, buffer);
  produce_into(destination, [&](std::vector<uint8_t>& out) { deflate_raw(input, out); });
  source.seek(start + static_cast<int64_t>(input.size()));
}

}  // namespace idscout
